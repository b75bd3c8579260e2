#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velloran::database::detail {

// A failed SQLite call: SQLite's primary and extended result codes with its
// message, so that callers decide by code and show the text unchanged. A
// failure found by this module itself (a column of the wrong type, a closed
// pool) carries SQLITE_MISMATCH or SQLITE_ERROR.
struct SqlError {
  int code = 0;
  int extended_code = 0;
  std::string message;

  // The last error of `db`, as sqlite3_errcode and sqlite3_errmsg give it.
  [[nodiscard]] static SqlError of(sqlite3* db);
  [[nodiscard]] static SqlError ours(std::string message);
};

// A column's value as ORDER BY compares it under the binary collation:
// NULL first, then numbers by their value, then texts, then blobs, texts and
// blobs byte by byte.
struct SortValue {
  int rank = 0;
  long double number = 0;
  // A text or a blob: kept in place when short (a time's text is), so that
  // the keys of a large listing cost no allocation each.
  std::uint32_t size = 0;
  std::array<char, 40> short_bytes{};
  std::string long_bytes;

  [[nodiscard]] std::string_view bytes() const {
    return size <= short_bytes.size() ? std::string_view(short_bytes.data(), size) : long_bytes;
  }
  void assign(const char* data, std::size_t length) {
    size = static_cast<std::uint32_t>(length);
    if (length <= short_bytes.size()) {
      std::copy_n(data, length, short_bytes.data());
    } else {
      long_bytes.assign(data, length);
    }
  }
};

[[nodiscard]] bool sorts_before(const SortValue& a, const SortValue& b);

// One prepared statement. Either it is the caller's own and is finalized
// when it goes, or it is lent from its connection's cache and goes back
// there reset, with its bindings cleared. Errors are SQLite's own, or for a
// column of the wrong type a text naming the column.
class Statement {
 public:
  // A statement of the caller's own.
  [[nodiscard]] static std::expected<Statement, SqlError> prepare(sqlite3* db, std::string_view sql);
  // A statement lent from a cache: `lent` is the cache's flag for it, set
  // while the statement is out and cleared when it comes back.
  Statement(sqlite3* db, sqlite3_stmt* stmt, bool* lent) : db_(db), stmt_(stmt), lent_(lent) {}

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds without copying: `text` must stay alive and unchanged until the
  // statement has finished running.
  [[nodiscard]] std::expected<void, SqlError> bind_text(int index, std::string_view text);
  [[nodiscard]] std::expected<void, SqlError> bind_int64(int index, std::int64_t value);

  // Makes the statement ready to run again, its bindings kept.
  void reset() noexcept;

  // true when a row is ready, false when the statement is done.
  [[nodiscard]] std::expected<bool, SqlError> step();

  // Column readers for the current row. The text view lives until the next
  // step.
  [[nodiscard]] std::expected<std::string_view, SqlError> text(int column) const;
  // As text, and refused unless it is well-formed UTF-8: for columns whose
  // text is handed on as it is (in replies, in messages).
  [[nodiscard]] std::expected<std::string_view, SqlError> utf8_text(int column) const;
  [[nodiscard]] std::expected<std::int64_t, SqlError> int64(int column) const;
  [[nodiscard]] bool is_null(int column) const;
  // Any column, whatever it holds.
  [[nodiscard]] SortValue sort_value(int column) const;

  // Hands a statement of the caller's own over, unfinalized; this object is
  // left empty.
  [[nodiscard]] sqlite3_stmt* detach() noexcept;

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  [[nodiscard]] std::string column_name(int column) const;
  [[nodiscard]] SqlError wrong_type(int column, const char* expected) const;
  void release() noexcept;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool* lent_ = nullptr;
};

// Runs a statement expected to give one row and reads its first column as a
// signed 64-bit integer.
[[nodiscard]] std::expected<std::int64_t, SqlError> single_int64(Statement& statement);

}  // namespace velloran::database::detail
