#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velloran::records {

// A UTC instant with nanosecond precision. `seconds` counts from
// 1970-01-01T00:00:00Z (negative before it); `nanos` is 0..999,999,999.
struct Timestamp {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;

  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// A time stamp read from a text that outlives it (a database row), with that
// text.
struct TimestampInText {
  Timestamp value;
  std::string_view text;
};

// How a written time stamp ends: "Z" in JSON records, "+00:00" in the vault
// file's columns and a backup's `exported_at`.
enum class OffsetStyle { Z, PlusZero };

// The instants that both readers accept: years 0000 to 9999 in UTC, the range
// a four-digit RFC 3339 year can write. Keeping every reader inside it means
// whatever is read (a backup item included) is written back in a form that the
// strict column reader accepts again.
inline constexpr std::int64_t kMinTimestampSeconds = -62167219200;  // 0000-01-01T00:00:00Z
inline constexpr std::int64_t kMaxTimestampSeconds = 253402300799;  // 9999-12-31T23:59:59Z

// The current UTC time.
[[nodiscard]] Timestamp now_utc();

// RFC 3339 text: date, "T", time, the shortest exact fraction of 0, 3, 6 or
// 9 digits, then the offset. An instant outside the four-digit years (never
// made by the readers or `now_utc`) is written with a signed year of its own
// length rather than cut.
[[nodiscard]] std::string format_timestamp(Timestamp t, OffsetStyle style);
void append_timestamp(std::string& out, Timestamp t, OffsetStyle style);
// append_timestamp of a time stamp read (by parse_rfc3339) from its text.
// Where that text is already the form written with "+00:00", as every time
// stamp this program stores is, it is copied and only its offset rewritten.
void append_timestamp_read_from(std::string& out, const TimestampInText& t, OffsetStyle style);

// Strict RFC 3339, as the vault file's columns are read; any offset, converted
// to UTC. The error is the date parser's description ("premature end of
// input", "input contains invalid characters", ...).
[[nodiscard]] std::expected<Timestamp, std::string> parse_rfc3339(std::string_view text);

// The lenient date-time reading used for time stamps inside JSON values
// (backup items): one-or-two-digit fields, "T"/"t"/space separator, white
// space around numbers, "Z"/"z"/"UTC"/numeric offsets.
[[nodiscard]] std::expected<Timestamp, std::string> parse_datetime_lenient(std::string_view text);

}  // namespace velloran::records
