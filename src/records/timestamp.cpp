/*
 * Converts between Timestamp instants and RFC 3339 date-time text. Both readers use one Cursor and
 * read_date_and_time to fill a Fields record. The strict reader then takes only Z or ±HH:MM; the
 * lenient one also takes UTC, white space and looser offsets. Both pass Fields to to_instant,
 * which checks the day of month, applies the offset and enforces the year 0000 to 9999 range.
 * Writers turn seconds back into a date with civil_from_days, and append_timestamp_read_from
 * copies a stored text when it already has the written layout.
 */
#include "records/timestamp.h"

#include <array>
#include <chrono>

// Calendar arithmetic is done on the proleptic Gregorian calendar with the
// days-from-civil method, so no time-zone database is needed: every text
// carries its own offset and the records hold UTC only.
namespace velloran::records {
namespace detail {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kTrailing = "trailing input";

// Days from 1970-01-01 to the given date. The year is shifted to start in March so February and
// its leap day come last; 719468 is the day count from 0000-03-01 to 1970-01-01. Tracing
// 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468
// = 0.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  // Integer division truncates toward zero, so negative years subtract 399 to get floor division
  // into 400-year eras.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of days_from_civil: z = 0 gives 1970-01-01 and z = -1 gives 1969-12-31, with the era
// found by the same floor division.
constexpr CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {era * 400 + yoe + (m <= 2 ? 1 : 0), m, d};
}

constexpr bool is_leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr unsigned days_in_month(std::int64_t y, unsigned m) {
  constexpr std::array<unsigned, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap_year(y) ? 29 : kDays[m - 1];
}

// The fields of a date-time text, checked field by field as they are read.
struct Fields {
  std::int64_t year = 0;
  unsigned month = 1;
  unsigned day = 1;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  std::uint32_t nanos = 0;
  std::int64_t offset_seconds = 0;
};

// Rejects days such as 2023-02-29 that passed the per-field 1..31 check, then subtracts the
// offset: 10:00 at +02:00 becomes 08:00 UTC.
std::expected<Timestamp, std::string> to_instant(const Fields& f) {
  if (f.day > days_in_month(f.year, f.month)) {
    return std::unexpected(std::string(kOutOfRange));
  }
  // A leap second (:60) folds into the first second of the next minute.
  const std::int64_t local =
      days_from_civil(f.year, f.month, f.day) * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second;
  const std::int64_t utc = local - f.offset_seconds;
  // The range is checked on the UTC value, so 9999-12-31T23:30:00-01:00 is rejected even though
  // each of its fields is in range.
  if (utc < kMinTimestampSeconds || utc > kMaxTimestampSeconds) {
    return std::unexpected(std::string(kOutOfRange));
  }
  return Timestamp{utc, f.nanos};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A cursor over a date-time text that records the first failure.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  // Returns '\0' at the end, which no digit or separator test matches; accept also checks at_end,
  // so a NUL byte is matched only where it really stands in the text.
  [[nodiscard]] char peek() const { return at_end() ? '\0' : text_[pos_]; }
  void advance(std::size_t n = 1) { pos_ += n; }
  [[nodiscard]] std::string_view rest() const { return text_.substr(pos_); }

  // The error for a missing piece: the text ended, or something else stands there.
  [[nodiscard]] std::string_view missing() const { return at_end() ? kTooShort : kInvalid; }

  bool accept(char c) {
    if (peek() == c && !at_end()) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Between `min_digits` and `max_digits` decimal digits as a number.
  bool digits(std::size_t min_digits, std::size_t max_digits, std::int64_t& value, std::string_view& error) {
    value = 0;
    std::size_t n = 0;
    while (n < max_digits && is_digit(peek()) && !at_end()) {
      // Stopping before value*10 can pass the largest in-range second count keeps the lenient
      // signed year, up to 32 digits, from overflowing, and reports it as out of range.
      if (value > (kMaxTimestampSeconds / 10)) {
        error = kOutOfRange;
        return false;
      }
      value = value * 10 + (peek() - '0');
      ++pos_;
      ++n;
    }
    // At most max_digits are read, so when min and max are equal a strict field takes exactly its
    // width and any further digit stays unread.
    if (n < min_digits) {
      error = missing();
      return false;
    }
    return true;
  }

  // "." and digits; digits past the ninth are read and dropped.
  bool fraction(std::uint32_t& nanos, std::string_view& error) {
    nanos = 0;
    if (!accept('.')) {
      return true;
    }
    std::size_t n = 0;
    while (is_digit(peek()) && !at_end()) {
      if (n < 9) {
        nanos = nanos * 10 + static_cast<std::uint32_t>(peek() - '0');
      }
      ++pos_;
      ++n;
    }
    if (n == 0) {
      error = missing();
      return false;
    }
    // Pads to nine digits: ".5" reads 5 and becomes 500000000, and ".123456789123" keeps
    // 123456789.
    for (; n < 9; ++n) {
      nanos *= 10;
    }
    return true;
  }

  // Unicode white space, in UTF-8.
  void skip_unicode_space() {
    while (!at_end()) {
      const std::size_t n = space_length();
      if (n == 0) {
        return;
      }
      pos_ += n;
    }
  }

 private:
  // Length in bytes of the white-space character at the cursor, or 0. One byte: space and tab
  // through carriage return; two: U+0085 and U+00A0; three: U+1680, U+2000 to U+200A, U+2028,
  // U+2029, U+202F, U+205F and U+3000.
  [[nodiscard]] std::size_t space_length() const {
    const auto b = [this](std::size_t i) { return static_cast<unsigned char>(text_[pos_ + i]); };
    const std::size_t left = text_.size() - pos_;
    const unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      return 1;
    }
    if (c == 0xC2 && left >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) {
      return 2;
    }
    if (left >= 3) {
      // The code point is assembled before the byte pattern is checked, but it is used only once
      // the lead byte is 1110xxxx and both following bytes are 10xxxxxx.
      const unsigned code = ((c & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
      if ((c & 0xF0) != 0xE0 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) {
        return 0;
      }
      const bool space = code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 ||
                         code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
      return space ? 3 : 0;
    }
    return 0;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::unexpected<std::string> failure(std::string_view error) { return std::unexpected(std::string(error)); }

bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// The date, the separator and the time of day with its fraction: strictly
// (fixed widths, nothing between the pieces) or leniently (one or two digits,
// white space before each number and separator, a signed year).
bool read_date_and_time(Cursor& in, bool lenient, Fields& f, std::string_view& error) {
  std::int64_t v = 0;
  // In strict mode the minimum equals the width, so a month written "5" fails; in lenient mode one
  // digit up to the width is enough.
  const auto number = [&](std::size_t width, std::int64_t lo, std::int64_t hi) {
    if (lenient) in.skip_unicode_space();
    if (!in.digits(lenient ? 1 : width, width, v, error)) return false;
    if (!in_range(v, lo, hi)) {
      error = kOutOfRange;
      return false;
    }
    return true;
  };
  const auto separator = [&](char c) {
    if (lenient) in.skip_unicode_space();
    if (in.accept(c)) return true;
    error = in.missing();
    return false;
  };
  const auto year = [&] {
    if (lenient) {
      in.skip_unicode_space();
      // A signed year must still lie in 0..9999: "-0000" passes, while "-0001" and "+10000" are
      // out of range.
      if (in.peek() == '+' || in.peek() == '-') {
        const bool negative = in.peek() == '-';
        in.advance();
        if (!in.digits(1, 32, v, error)) return false;
        if ((negative && v != 0) || v > 9999) {
          error = kOutOfRange;
          return false;
        }
        return true;
      }
    }
    return number(4, 0, 9999);
  };

  if (!year()) return false;
  f.year = v;
  if (!separator('-') || !number(2, 1, 12)) return false;
  f.month = static_cast<unsigned>(v);
  if (!separator('-') || !number(2, 1, 31)) return false;
  f.day = static_cast<unsigned>(v);
  // No white space is skipped before this separator, but a single space is itself a separator, and
  // the lenient number() then skips any further space before the hour.
  if (!(in.accept('T') || in.accept('t') || in.accept(' '))) {
    error = in.missing();
    return false;
  }
  if (!number(2, 0, 23)) return false;
  f.hour = static_cast<unsigned>(v);
  if (!separator(':') || !number(2, 0, 59)) return false;
  f.minute = static_cast<unsigned>(v);
  // Second 60 is allowed here and becomes the next minute's first second in to_instant.
  if (!separator(':') || !number(2, 0, 60)) return false;
  f.second = static_cast<unsigned>(v);
  return in.fraction(f.nanos, error);
}

}  // namespace
}  // namespace detail

// Seconds are floored rather than truncated, so a clock reading before 1970 still gives nanos in
// 0..999999999.
Timestamp now_utc() {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
  const auto secs = floor<seconds>(since_epoch);
  return Timestamp{secs.count(), static_cast<std::uint32_t>((since_epoch - secs).count())};
}

void append_timestamp(std::string& out, Timestamp t, OffsetStyle style) {
  // Floor division into days: -1 second gives day -1 and of_day 86399, which is written
  // 1969-12-31T23:59:59.
  const std::int64_t days =
      (t.seconds >= 0 ? t.seconds : t.seconds - (detail::kSecondsPerDay - 1)) / detail::kSecondsPerDay;
  const std::int64_t of_day = t.seconds - days * detail::kSecondsPerDay;
  const detail::CivilDate date = detail::civil_from_days(days);

  char buf[64];
  char* p = buf;
  const auto put2 = [&p](std::int64_t v) {
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
  };
  // Years 0..9999 get exactly four zero-padded digits, as the strict reader needs; any other year
  // uses its own decimal text with a sign.
  if (date.year >= 0 && date.year <= 9999) {
    put2(date.year / 100);
    put2(date.year % 100);
  } else {
    const std::string year = std::to_string(date.year);
    if (date.year > 0) {
      *p++ = '+';
    }
    for (char c : year) {
      *p++ = c;
    }
  }
  *p++ = '-';
  put2(date.month);
  *p++ = '-';
  put2(date.day);
  *p++ = 'T';
  put2(of_day / 3600);
  *p++ = ':';
  put2(of_day / 60 % 60);
  *p++ = ':';
  put2(of_day % 60);
  if (t.nanos != 0) {
    std::uint32_t fraction = t.nanos;
    int digits = 9;
    // Picks the fewest of 3, 6 or 9 digits that hold the value exactly: 500000000 is written .500,
    // 123456000 is .123456 and 123456789 keeps all nine.
    if (fraction % 1000000 == 0) {
      fraction /= 1000000;
      digits = 3;
    } else if (fraction % 1000 == 0) {
      fraction /= 1000;
      digits = 6;
    }
    *p++ = '.';
    // Digits are filled from the right so leading zeros survive: 5000000 becomes 5 with 3 digits
    // and is written .005.
    for (int i = digits - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    p += digits;
  }
  out.append(buf, static_cast<std::size_t>(p - buf));
  out.append(style == OffsetStyle::Z ? "Z" : "+00:00");
}

// Precondition: t.value is what parse_rfc3339 read from t.text.
void append_timestamp_read_from(std::string& out, const TimestampInText& t, OffsetStyle style) {
  constexpr std::string_view kPlusZero = "+00:00";
  constexpr std::size_t kDateAndTime = 19;  // 2024-05-01T10:00:00
  const std::string_view text = t.text;
  // A text that parse_rfc3339 read has its fields at fixed places. It is the
  // written form when it ends in "+00:00", has the upper-case separator, no
  // leap second (that is read as the next minute's first), and exactly the
  // fraction digits the writer gives its nanoseconds.
  const std::uint32_t nanos = t.value.nanos;
  const std::size_t digits = nanos == 0 ? 0 : nanos % 1'000'000 == 0 ? 3 : nanos % 1000 == 0 ? 6 : 9;
  // Worked lengths: with no fraction, 19 + 6 = 25, as in "2024-05-01T10:00:00+00:00"; nanos
  // 500000000 gives 19 + 4 + 6 = 29, so a text spelling it ".5" or ".500000" has a different
  // length and is rewritten.
  const std::size_t written_length = kDateAndTime + (digits == 0 ? 0 : digits + 1) + kPlusZero.size();
  if (text.size() == written_length && text.ends_with(kPlusZero) && text[10] == 'T' &&
      text.substr(17, 2) != "60") {
    out.append(text.substr(0, text.size() - kPlusZero.size()));
    out.append(style == OffsetStyle::Z ? "Z" : "+00:00");
    return;
  }
  append_timestamp(out, t.value, style);
}

std::string format_timestamp(Timestamp t, OffsetStyle style) {
  std::string out;
  append_timestamp(out, t, style);
  return out;
}

std::expected<Timestamp, std::string> parse_rfc3339(std::string_view text) {
  detail::Cursor in(text);
  detail::Fields f;
  std::string_view error;
  if (!detail::read_date_and_time(in, false, f, error)) return detail::failure(error);

  // After Z or z nothing more may follow; otherwise the offset must be a sign and exactly HH:MM,
  // such as +05:30 or -00:00.
  if (!(in.accept('Z') || in.accept('z'))) {
    const char sign = in.peek();
    // The end of input is checked before the sign, so a text that stops after the time reports
    // premature end of input.
    if (in.at_end()) return detail::failure(detail::kTooShort);
    if (sign != '+' && sign != '-') return detail::failure(detail::kInvalid);
    in.advance();
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    if (!in.digits(2, 2, hours, error)) return detail::failure(error);
    if (!in.accept(':')) return detail::failure(in.missing());
    if (!in.digits(2, 2, minutes, error)) return detail::failure(error);
    if (hours > 23 || minutes > 59) return detail::failure(detail::kOutOfRange);
    f.offset_seconds = (hours * 3600 + minutes * 60) * (sign == '-' ? -1 : 1);
  }
  if (!in.at_end()) return detail::failure(detail::kTrailing);
  return detail::to_instant(f);
}

std::expected<Timestamp, std::string> parse_datetime_lenient(std::string_view text) {
  detail::Cursor in(text);
  detail::Fields f;
  std::string_view error;
  if (!detail::read_date_and_time(in, true, f, error)) return detail::failure(error);
  in.skip_unicode_space();

  // An offset is required: "2024-05-01 10:00:00" on its own fails with premature end of input.
  if (in.at_end()) return detail::failure(detail::kTooShort);
  const std::string_view rest = in.rest();
  const auto is_utc = [](std::string_view s) {
    // ASCII case folding by OR with 0x20 accepts "UTC", "utc" or "Utc"; "UTCx" then fails as
    // trailing input.
    return s.size() >= 3 && (s[0] | 0x20) == 'u' && (s[1] | 0x20) == 't' && (s[2] | 0x20) == 'c';
  };
  if (in.accept('Z') || in.accept('z')) {
  } else if (is_utc(rest)) {
    in.advance(3);
  } else {
    int sign = 0;
    constexpr std::string_view kMinusSign = "\xE2\x88\x92";
    if (in.accept('+')) {
      sign = 1;
    } else if (in.accept('-')) {
      sign = -1;
    } else if (rest.starts_with(kMinusSign)) {
      in.advance(kMinusSign.size());
      sign = -1;
    } else {
      return detail::failure(detail::kInvalid);
    }
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    if (!in.digits(2, 2, hours, error)) return detail::failure(error);
    // Hours and minutes may be joined by ":", by one space or by nothing, so "+0530", "+05:30" and
    // "+05 30" read alike.
    if (!in.accept(':')) {
      in.accept(' ');
    }
    if (!in.digits(2, 2, minutes, error)) return detail::failure(error);
    if (hours > 23 || minutes > 59) return detail::failure(detail::kOutOfRange);
    f.offset_seconds = sign * (hours * 3600 + minutes * 60);
  }
  in.skip_unicode_space();
  if (!in.at_end()) return detail::failure(detail::kTrailing);
  return detail::to_instant(f);
}

}  // namespace velloran::records
