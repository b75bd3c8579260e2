/*
 * Checks the timestamp module in both directions. format_timestamp and append_timestamp write a
 * Timestamp of seconds and nanoseconds as RFC 3339 text. parse_rfc3339 reads the strict form and
 * parse_datetime_lenient a looser one, each returning either a Timestamp or an error text. The
 * outcome helper folds both results into one string, so each parse case compares against
 * normalized UTC text or against the parser's message. Round-trip tests tie the writer to both
 * readers and to append_timestamp_read_from, and the last test places now_utc between two readings
 * of the system clock.
 */
#include "records/timestamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace velloran::records {
namespace {

constexpr std::int64_t k20240310Noon = 1710072000;  // 2024-03-10T12:00:00Z

// A success is written in the Z style, so every expected result is normalized UTC text; an error's
// message is returned as is, which lets one table hold both kinds of case.
std::string outcome(const std::expected<Timestamp, std::string>& result) {
  if (!result) {
    return result.error();
  }
  return format_timestamp(*result, OffsetStyle::Z);
}

TEST(TimestampFormat, WritesTheShortestExactFractionAndTheOffsetStyle) {
  struct Case {
    Timestamp t;
    std::string text;
  };
  // The fraction gets 3, 6 or 9 digits, the fewest that show the nanoseconds exactly: 500000000
  // needs only ".500", 123456000 needs ".123456", and 123456700 needs all nine. A zero fraction is
  // left off entirely. Seconds of -1 with 999999999 nanos lands one nanosecond before the epoch,
  // so nanos count forward from a possibly negative second.
  const Case cases[] = {
      {{k20240310Noon, 0}, "2024-03-10T12:00:00Z"},
      {{k20240310Noon, 500000000}, "2024-03-10T12:00:00.500Z"},
      {{k20240310Noon, 123456000}, "2024-03-10T12:00:00.123456Z"},
      {{k20240310Noon, 5000}, "2024-03-10T12:00:00.000005Z"},
      {{k20240310Noon, 123456700}, "2024-03-10T12:00:00.123456700Z"},
      {{k20240310Noon, 1}, "2024-03-10T12:00:00.000000001Z"},
      {{0, 0}, "1970-01-01T00:00:00Z"},
      {{-1, 999999999}, "1969-12-31T23:59:59.999999999Z"},
      {{951782400, 0}, "2000-02-29T00:00:00Z"},
      {{kMinTimestampSeconds, 0}, "0000-01-01T00:00:00Z"},
      {{kMaxTimestampSeconds, 0}, "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_timestamp(c.t, OffsetStyle::Z), c.text);
  }
  // PlusZero changes only the offset suffix; the fraction rules are the same as for Z.
  EXPECT_EQ(format_timestamp({k20240310Noon, 500000000}, OffsetStyle::PlusZero),
            "2024-03-10T12:00:00.500+00:00");
  // append_timestamp adds to the end of an existing string rather than replacing it, so the "at "
  // prefix must survive.
  std::string out = "at ";
  append_timestamp(out, {0, 0}, OffsetStyle::PlusZero);
  EXPECT_EQ(out, "at 1970-01-01T00:00:00+00:00");
}

TEST(TimestampStrict, ReadsRfc3339WithAnyOffsetAsUtc) {
  struct Case {
    std::string text;
    std::string result;
  };
  // The offset is subtracted to reach UTC: 01:30 at -05:45 plus 5h45m gives 07:15. A leap second
  // 23:59:60 rolls into the next day's midnight, and fraction digits past the ninth are dropped. A
  // space or lowercase t and z are accepted, but the offset needs its colon and two-digit minutes,
  // and nothing may follow it.
  const Case cases[] = {
      {"2024-03-10T12:00:00+00:00", "2024-03-10T12:00:00Z"},
      {"2024-03-10T12:00:00Z", "2024-03-10T12:00:00Z"},
      {"2024-03-10t12:00:00z", "2024-03-10T12:00:00Z"},
      {"2024-03-10 12:00:00-00:00", "2024-03-10T12:00:00Z"},
      {"2024-03-10T12:00:00+02:00", "2024-03-10T10:00:00Z"},
      {"2024-03-10T01:30:00-05:45", "2024-03-10T07:15:00Z"},
      {"2024-03-10T12:00:00.5Z", "2024-03-10T12:00:00.500Z"},
      {"2024-03-10T12:00:00.1234567891234Z", "2024-03-10T12:00:00.123456789Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      // Errors, each with the date parser's description.
      {"2024-03-10T12:00:00", "premature end of input"},
      {"2024-03-10", "premature end of input"},
      {"2024-03-10T12:00:00.Z", "input contains invalid characters"},
      {"", "premature end of input"},
      {"2024/03/10T12:00:00Z", "input contains invalid characters"},
      {"24-03-10T12:00:00Z", "input contains invalid characters"},
      {"2024-3-10T12:00:00Z", "input contains invalid characters"},
      {"2024-03-10X12:00:00Z", "input contains invalid characters"},
      {"2024-03-10T12:00:00 Z", "input contains invalid characters"},
      {"2024-03-10T12:00:00+0200", "input contains invalid characters"},
      {"2024-03-10T12:00:00+02", "premature end of input"},
      {"2024-03-10T12:00:00Zx", "trailing input"},
      {"2024-03-10T12:00:00+00:00 ", "trailing input"},
      {"2024-13-10T12:00:00Z", "input is out of range"},
      {"2024-00-10T12:00:00Z", "input is out of range"},
      {"2024-03-32T12:00:00Z", "input is out of range"},
      {"2023-02-29T12:00:00Z", "input is out of range"},
      {"2024-04-31T12:00:00Z", "input is out of range"},
      {"2024-03-10T24:00:00Z", "input is out of range"},
      {"2024-03-10T12:60:00Z", "input is out of range"},
      {"2024-03-10T12:00:61Z", "input is out of range"},
      {"2024-03-10T12:00:00+24:00", "input is out of range"},
      {"0000-01-01T00:00:00+01:00", "input is out of range"},
      {"9999-12-31T23:59:59-01:00", "input is out of range"},
  };
  // An offset that pushes a valid local time outside kMinTimestampSeconds..kMaxTimestampSeconds is
  // rejected as out of range, as year 0 at +01:00 and year 9999 at -01:00 show.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(parse_rfc3339(c.text)), c.result) << c.text;
  }
}

TEST(TimestampLenient, ReadsLooseDateTimesInsideJsonValues) {
  struct Case {
    std::string text;
    std::string result;
  };
  // The lenient reader allows spaces around every separator, Unicode spaces, an offset without a
  // colon or with a space, a Unicode minus, "utc" in any case, a leading plus on the year and
  // unpadded fields, padding 99 to year 0099. An offset is still required, a tab between date and
  // time is refused, and a five-digit year is invalid unless signed, when it is out of range.
  const Case cases[] = {
      {"2024-03-10 12:00:00 +02:00", "2024-03-10T10:00:00Z"},
      {"2024-03-10T12:00:00utc", "2024-03-10T12:00:00Z"},
      {"2024-03-10T12:00:00 UtC", "2024-03-10T12:00:00Z"},
      {"2024-3-5t1:2:3Z", "2024-03-05T01:02:03Z"},
      {" 2024 - 03 - 10T 12 : 00 : 00.25 \t z \n", "2024-03-10T12:00:00.250Z"},
      {"2024-03-10T12:00:00\xc2\xa0Z", "2024-03-10T12:00:00Z"},      // no-break space
      {"2024-03-10T12:00:00\xe2\x80\x83Z", "2024-03-10T12:00:00Z"},  // em space
      {"2024-03-10T12:00:00+0200", "2024-03-10T10:00:00Z"},
      {"2024-03-10T12:00:00+02 00", "2024-03-10T10:00:00Z"},
      {"2024-03-10T12:00:00\xe2\x88\x92"
       "01:30",
       "2024-03-10T13:30:00Z"},  // U+2212 MINUS SIGN
      {"+2024-03-10T12:00:00Z", "2024-03-10T12:00:00Z"},
      {"99-01-01T00:00:00Z", "0099-01-01T00:00:00Z"},
      {"2024-03-10T12:00:00.123456789999Z", "2024-03-10T12:00:00.123456789Z"},
      {"2016-12-31T23:59:60.5Z", "2017-01-01T00:00:00.500Z"},
      {"2024-03-10  12:00:00Z", "2024-03-10T12:00:00Z"},
      // Errors.
      {"2024-03-10 12:00:00", "premature end of input"},
      {"2024-03-10 12:00:00 ", "premature end of input"},
      {"2024-03-10 12:00:00 +02", "premature end of input"},
      {"2024-03-10 12:00:00 +2:00", "input contains invalid characters"},
      {"2024-03-10 12:00:00 EST", "input contains invalid characters"},
      {"2024-03-10\t12:00:00Z", "input contains invalid characters"},
      {"2024-03-10T12:00:00Z x", "trailing input"},
      {"12024-03-10T12:00:00Z", "input contains invalid characters"},
      {"+12024-03-10T12:00:00Z", "input is out of range"},
      {"-0001-12-31T00:00:00Z", "input is out of range"},
      {"2024-02-30T00:00:00Z", "input is out of range"},
      {"2024-03-10T25:00:00Z", "input is out of range"},
      {"2024-03-10T12:00:00+24:00", "input is out of range"},
      {"", "premature end of input"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(parse_datetime_lenient(c.text)), c.result) << c.text;
  }
}

// The fixed seed makes the 2000 draws the same on every run; cycling through the fractions covers
// each fraction width with both offset styles, and both parsers must return the exact Timestamp.
TEST(Timestamp, EveryWrittenFormReadsBackAsTheSameInstant) {
  std::mt19937_64 random(20240310);
  std::uniform_int_distribution<std::int64_t> seconds(kMinTimestampSeconds, kMaxTimestampSeconds);
  const std::uint32_t fractions[] = {0, 500000000, 123000000, 123456000, 5000, 123456700, 999999999};
  for (int i = 0; i < 2000; ++i) {
    const Timestamp t{seconds(random), fractions[i % std::size(fractions)]};
    for (const OffsetStyle style : {OffsetStyle::Z, OffsetStyle::PlusZero}) {
      const std::string text = format_timestamp(t, style);
      ASSERT_EQ(parse_rfc3339(text), t) << text;
      ASSERT_EQ(parse_datetime_lenient(text), t) << text;
    }
  }
}

// A stored time stamp copied into a reply instead of written afresh must be
// the very text that writing it afresh gives, whatever form it was stored in.
TEST(Timestamp, ATimeWrittenFromItsTextIsTheTimeWrittenAfresh) {
  // The texts vary fraction width, letter case, separators, offsets, a leap second and both range
  // ends; each must pass the strict parser first, because append_timestamp_read_from takes the
  // parsed Timestamp together with its source text.
  std::vector<std::string> texts = {
      "2024-05-01T10:00:00+00:00",
      "2024-05-01T10:00:00.5+00:00",
      "2024-05-01T10:00:00.50+00:00",
      "2024-05-01T10:00:00.500+00:00",
      "2024-05-01T10:00:00.000+00:00",
      "2024-05-01T10:00:00.120000+00:00",
      "2024-05-01T10:00:00.123400+00:00",
      "2024-05-01T10:00:00.123456+00:00",
      "2024-05-01T10:00:00.123456000+00:00",
      "2024-05-01T10:00:00.123456789+00:00",
      "2024-05-01T10:00:00.1234567891+00:00",
      "2024-05-01T10:00:00.000000001+00:00",
      "2024-05-01t10:00:00+00:00",
      "2024-05-01 10:00:00+00:00",
      "2024-05-01T10:00:00Z",
      "2024-05-01T10:00:00.250z",
      "2024-05-01T12:30:00+02:30",
      "2024-05-01T10:00:00-00:00",
      "2016-12-31T23:59:60+00:00",
      "2016-12-31T23:59:60.5+00:00",
      "0000-01-01T00:00:00+00:00",
      "9999-12-31T23:59:59.999999999+00:00",
      "2024-02-29T00:00:00+00:00",
  };
  std::mt19937_64 random(20240501);
  std::uniform_int_distribution<std::int64_t> seconds(kMinTimestampSeconds, kMaxTimestampSeconds);
  // Random instants written by the formatter itself are added, so already-canonical text is
  // checked too.
  for (const std::uint32_t nanos : {0U, 7000000U, 120000000U, 123456000U, 123456789U}) {
    texts.push_back(format_timestamp({seconds(random), nanos}, OffsetStyle::PlusZero));
  }
  for (const auto& text : texts) {
    const auto read = parse_rfc3339(text);
    ASSERT_TRUE(read.has_value()) << text << ": " << read.error();
    for (const OffsetStyle style : {OffsetStyle::Z, OffsetStyle::PlusZero}) {
      std::string from_text = "[";
      append_timestamp_read_from(from_text, {*read, text}, style);
      // The text appended from the stored string must equal a fresh formatting of the same instant
      // in each style, so forms like ".50", "+02:30" or 23:59:60 are never copied through
      // verbatim.
      EXPECT_EQ(from_text, "[" + format_timestamp(*read, style)) << text;
    }
  }
}

TEST(Timestamp, NowIsTheSystemClockInNanoseconds) {
  using namespace std::chrono;
  const auto before = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  const Timestamp now = now_utc();
  const auto after = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  // Joins seconds and nanos into one nanosecond count comparable with the chrono readings; the sum
  // is a proper instant only when nanos stays below one second, which the last check requires.
  const auto now_ns = now.seconds * 1'000'000'000 + now.nanos;
  EXPECT_LE(before, now_ns);
  EXPECT_LE(now_ns, after);
  EXPECT_LT(now.nanos, 1'000'000'000u);
}

}  // namespace
}  // namespace velloran::records
