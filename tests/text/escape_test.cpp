/*
 * Checks the two one-byte escapers against each other, then the hex helper's digit values and
 * digit table.
 */
#include "text/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/hex.h"

namespace velloran::text {
namespace {

TEST(Escape, JsonAndMessageFormsShareOnlyTheirCommonShortEscapes) {
  struct Case {
    unsigned char byte;
    std::string_view json;
    std::string_view message;
  };
  const Case cases[] = {
      {'"', "\\\"", "\\\""},        {'\\', "\\\\", "\\\\"},   {'\n', "\\n", "\\n"},
      {'\r', "\\r", "\\r"},         {'\t', "\\t", "\\t"},     {'\b', "\\b", "\\u{8}"},
      {'\f', "\\f", "\\u{c}"},      {'\0', "\\u0000", "\\0"}, {0x01, "\\u0001", "\\u{1}"},
      {0x1F, "\\u001f", "\\u{1f}"},
  };
  for (const auto& c : cases) {
    // The "<" already in the string shows that the escape is appended and the earlier text is left
    // as it was.
    std::string json = "<";
    append_json_escape(json, c.byte);
    EXPECT_EQ(json, "<" + std::string(c.json)) << int{c.byte};
    std::string message = "<";
    append_message_char(message, c.byte);
    EXPECT_EQ(message, "<" + std::string(c.message)) << int{c.byte};
  }
}

TEST(Escape, MessageFormKeepsPrintableAndNonAsciiBytesButNotDelete) {
  std::string message;
  // DEL (0x7F) is escaped, but bytes above it are copied as they are, so a two-byte UTF-8 letter
  // passes through whole.
  for (const unsigned char c : std::string_view("a /'\x7F\xC3\xA9")) append_message_char(message, c);
  EXPECT_EQ(message, "a /'\\u{7f}\xC3\xA9");
}

TEST(Hex, ReadsDigitsOfEitherCaseAndNothingElse) {
  const std::string_view digits = "0123456789abcdefABCDEF";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Uppercase digits sit six places after their lowercase forms, so 'A' at index 16 expects 10.
    EXPECT_EQ(hex_value(digits[i]), i < 16 ? static_cast<int>(i) : static_cast<int>(i) - 6) << digits[i];
  }
  // Each character lies just outside a digit range: '/' and ':' around the decimal digits, '@' and
  // 'G' around uppercase, '`' and 'g' around lowercase. A space and a high byte are also rejected.
  for (const char c : std::string_view("/:@G`g \x80")) EXPECT_EQ(hex_value(c), -1) << c;
  EXPECT_EQ(std::string_view(kHexDigits), digits.substr(0, 16));
}

}  // namespace
}  // namespace velloran::text
