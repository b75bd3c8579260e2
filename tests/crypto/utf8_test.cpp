/*
 * Tests check_utf8 through a small adapter that views a string's chars as bytes. One table of
 * well-formed texts must pass. Another table of malformed or cut-short inputs must fail with an
 * exact message that names where the bad sequence starts. The well-formed cases sit at the edges
 * of each encoded length and around the surrogate range, and they mix ASCII runs longer than eight
 * bytes with multibyte code points.
 */
#include "crypto/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velloran::crypto {
namespace {

std::expected<void, std::string> check(std::string_view text) {
  // The span only views the string's own storage, so it covers exactly text.size() bytes,
  // including any byte above 0x7F.
  return check_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(Utf8, AcceptsWellFormedTextUpToTheLastCodePoint) {
  const std::string_view texts[] = {
      "",
      "plain ascii that is longer than one eight-byte word",
      "\xC3\xA9",          // U+00E9
      "\xE2\x82\xAC",      // U+20AC
      "\xED\x9F\xBF",      // U+D7FF, just below the surrogates
      "\xEE\x80\x80",      // U+E000, just above them
      "\xF0\x9D\x84\x9E",  // U+1D11E
      "\xF4\x8F\xBF\xBF",  // U+10FFFF
      "0123456789abcdef\xC3\xA9xyz\xE2\x82\xAC",
  };
  for (const auto text : texts) {
    auto result = check(text);
    // The streamed message is evaluated only when the expectation fails, so error() is never read
    // on a success.
    EXPECT_TRUE(result.has_value()) << text << ": " << result.error();
  }
}

TEST(Utf8, NamesTheFirstBadSequenceAndItsValidPrefix) {
  struct Case {
    std::string_view bytes;
    std::string_view error;
  };
  // The count in each message is how many bytes of the sequence were valid before the check
  // failed, never less than one. A lead byte that is overlong or out of range fails at its first
  // byte, so it counts 1 even when continuations follow it.
  const Case cases[] = {
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 2"},        // overlong NUL
      {"\xC1\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},          // overlong
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"\xF0\x8F\xBF\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate U+D800
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // U+110000
      {"\xF5\x80\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC3\xA9\x80", "invalid utf-8 sequence of 1 bytes from index 2"},  // stray continuation
      {"\xC3\x41", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xE2\x82\x41", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xF0\x9D\x84\x41", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"0123456789abcdef\xFF", "invalid utf-8 sequence of 1 bytes from index 16"},
      {"\xE0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // bad before the end
      // The bytes stop inside a sequence that was valid so far.
      {"abcdefghij\xC3", "incomplete utf-8 byte sequence from index 10"},
      {"\xE2\x82", "incomplete utf-8 byte sequence from index 0"},
      {"\xC3\xA9\xF0\x9D\x84", "incomplete utf-8 byte sequence from index 2"},
  };
  for (const auto& c : cases) {
    auto result = check(c.bytes);
    // ASSERT stops at a case that unexpectedly passes, since error() cannot be read on a value.
    ASSERT_FALSE(result.has_value()) << c.error;
    EXPECT_EQ(result.error(), c.error);
  }
}

}  // namespace
}  // namespace velloran::crypto
