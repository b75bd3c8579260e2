// The strict Base64 decoder on any text: whatever it accepts must be the
// one canonical encoding of what it returns, and encoding any bytes must
// decode back to them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "crypto/base64.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velloran::crypto;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto decoded = base64_decode(text);
  if (decoded) {
    require(base64_encode(*decoded) == text, "accepted text is the canonical encoding");
  } else {
    require(!decoded.error().empty(), "decoder error has a text");
  }

  const std::string encoded = base64_encode({data, size});
  require(encoded.size() == (size + 2) / 3 * 4, "encoded length");
  const auto back = base64_decode(encoded);
  require(
      back.has_value() && std::string_view(reinterpret_cast<const char*>(back->data()), back->size()) == text,
      "encoded bytes decode back");
  return 0;
}
