#include "text/escape.h"

#include <string_view>

#include "text/hex.h"

namespace velloran::text {
namespace {

// The escapes that both forms write alike; empty for any other byte.
std::string_view shared_escape(unsigned char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {};
  }
}

}  // namespace

void append_json_escape(std::string& out, unsigned char c) {
  if (const std::string_view escape = shared_escape(c); !escape.empty()) {
    out.append(escape);
  } else if (c == '\b') {
    out.append("\\b");
  } else if (c == '\f') {
    out.append("\\f");
  } else {
    const char escape[6] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
    out.append(escape, sizeof escape);
  }
}

void append_message_char(std::string& out, unsigned char c) {
  if (const std::string_view escape = shared_escape(c); !escape.empty()) {
    out.append(escape);
  } else if (c == '\0') {
    out.append("\\0");
  } else if (c < 0x20 || c == 0x7F) {
    out.append("\\u{");
    if (c >= 0x10) out.push_back(kHexDigits[c >> 4]);
    out.push_back(kHexDigits[c & 0xF]);
    out.push_back('}');
  } else {
    out.push_back(static_cast<char>(c));
  }
}

}  // namespace velloran::text
