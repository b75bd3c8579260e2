/*
 * Tests read_utf8_sequence, which reports how long a sequence its lead byte announces and how many
 * bytes it actually accepted. It also tests utf8_lossy, which rebuilds text with each broken
 * sequence replaced. The helper read adapts string literals to the byte-pointer interface.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velloran::text {
namespace {

Utf8Sequence read(std::string_view bytes) {
  // The reinterpret cast is needed because the reader takes unsigned bytes, and string_view gives
  // plain chars.
  return read_utf8_sequence(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(Utf8Sequence, TakesTheLeadAndTheContinuationBytesThatFit) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
    std::size_t taken;
  };
  // A length of 0 means the first byte is no lead, and only it is taken. When the second byte
  // falls outside its narrowed range, only the lead is taken, so \xE0\x9F\xBF reports length 3 and
  // taken 1. Later bytes are checked only as continuation bytes, so \xF0\x90\x80\xC0 takes 3. A
  // cut-off end takes what was there.
  const Case cases[] = {
      {"a\x80", 1, 1},
      {"\xC3\xA9z", 2, 2},
      {"\xED\x9F\xBF", 3, 3},      // U+D7FF
      {"\xF4\x8F\xBF\xBF", 4, 4},  // U+10FFFF
      {"\xF0\x9D\x84\x9E\x9E", 4, 4},
      // Not a lead byte: one byte, starting nothing.
      {"\x80", 0, 1},
      {"\xC1\xBF", 0, 1},
      {"\xF5\x80\x80\x80", 0, 1},
      // The second byte's narrowed range: overlong, surrogate, past U+10FFFF.
      {"\xE0\x9F\xBF", 3, 1},
      {"\xED\xA0\x80", 3, 1},
      {"\xF0\x8F\xBF\xBF", 4, 1},
      {"\xF4\x90\x80\x80", 4, 1},
      // Later bytes need only be continuation bytes.
      {"\xE0\xA0\x41", 3, 2},
      {"\xF0\x90\x80\xC0", 4, 3},
      // Cut off by the end.
      {"\xE2\x82", 3, 2},
      {"\xF0", 4, 1},
  };
  for (const auto& c : cases) {
    const Utf8Sequence sequence = read(c.bytes);
    EXPECT_EQ(sequence.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(sequence.taken, c.taken) << testing::PrintToString(c.bytes);
    // A sequence counts as well formed only when a real length was announced and every byte of it
    // was taken.
    EXPECT_EQ(sequence.well_formed(), c.length != 0 && c.length == c.taken)
        << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Lossy, ReplacesEachBrokenSequenceOnceAndRereadsTheByteThatBrokeIt) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  // Each broken run becomes the replacement character's three bytes, and reading resumes at the
  // byte that broke it. So in \xE2\x82\xC3\xA9 the é survives. \xED\xA0\x80 gives three
  // replacements: the lead takes only itself, and each \x80 after it is a lone continuation byte.
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},
      {"\xE2\x82\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"end\xF0\x9F\x98", "end\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace velloran::text
