#pragma once

#include <openssl/crypto.h>

#include <string>

namespace velloran::crypto {

// Wipes a text's whole storage when the scope ends, on every path. Declared
// before a return that moves or copies out of the text, it runs after the
// result is made: a short text is copied, not moved, and its bytes would
// otherwise stay behind in the freed or moved-from storage.
class WipedOnExit {
 public:
  explicit WipedOnExit(std::string& text) : text_(&text) {}
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;
  ~WipedOnExit() { OPENSSL_cleanse(text_->data(), text_->capacity()); }

 private:
  std::string* text_;
};

}  // namespace velloran::crypto
