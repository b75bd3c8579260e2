/*
 * Wraps SQLite's prepared statements: a statement is prepared as the caller's own or built around
 * one lent from a connection's cache, then bound, stepped and read column by column. Column
 * readers check the storage class first and turn a mismatch into an SqlError naming the column, so
 * callers never see SQLite's silent conversions. Releasing tells the two kinds apart: an own
 * statement is finalized, a lent one is reset, unbound and marked back in its cache through the
 * shared flag. SortValue copies any column out so keys can be ordered after the row is gone.
 */
#include "database/sqlite_statement.h"

#include <sqlite3.h>

#include <span>
#include <utility>

#include "crypto/utf8.h"

namespace velloran::database::detail {

namespace {

// Names a storage class for wrong_type's message; SQLITE_NULL and any unknown code fall to the
// default.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an INTEGER";
    case SQLITE_FLOAT:
      return "a REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "a BLOB";
    default:
      return "NULL";
  }
}

}  // namespace

// Must run right after the failing call, before another call on the same connection replaces its
// last error.
SqlError SqlError::of(sqlite3* db) {
  return {sqlite3_errcode(db), sqlite3_extended_errcode(db), std::string(sqlite3_errmsg(db))};
}

// Both codes are SQLITE_ERROR, so a caller deciding by code sees a generic failure.
SqlError SqlError::ours(std::string message) { return {SQLITE_ERROR, SQLITE_ERROR, std::move(message)}; }

std::expected<Statement, SqlError> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // A failed prepare may still leave a statement behind, hence the finalize; finalizing a null one
  // does nothing.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(SqlError::of(db));
  }
  // Text that is empty or only comments prepares with SQLITE_OK yet yields no statement.
  if (stmt == nullptr) return std::unexpected(SqlError::ours("the statement text holds no statement"));
  return Statement(db, stmt);
}

// The moved-from object keeps db_ but has no statement or flag, so its destructor does nothing.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      lent_(std::exchange(other.lent_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // Whatever this object held is finalized or returned to its cache before it is overwritten.
    release();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    lent_ = std::exchange(other.lent_, nullptr);
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
  if (stmt_ == nullptr) return;
  if (lent_ != nullptr) {
    // Reset ends the run (read locks, sorter and its temporary file go);
    // the bindings point into the caller's texts, which are about to go.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *std::exchange(lent_, nullptr) = false;
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

// Clearing both fields leaves release with nothing to do when this object goes.
sqlite3_stmt* Statement::detach() noexcept {
  lent_ = nullptr;
  return std::exchange(stmt_, nullptr);
}

std::expected<void, SqlError> Statement::bind_text(int index, std::string_view text) {
  // A zero-length view may carry a null pointer, which SQLite would bind as
  // NULL; the empty text must stay text.
  const char* data = text.data() != nullptr ? text.data() : "";
  // SQLITE_STATIC makes SQLite keep the pointer rather than a copy, hence the lifetime rule on
  // bind_text.
  if (sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) {
    return std::unexpected(SqlError::of(db_));
  }
  return {};
}

std::expected<void, SqlError> Statement::bind_int64(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return std::unexpected(SqlError::of(db_));
  return {};
}

void Statement::reset() noexcept { sqlite3_reset(stmt_); }

std::expected<bool, SqlError> Statement::step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      return std::unexpected(SqlError::of(db_));
  }
}

std::expected<std::string_view, SqlError> Statement::text(int column) const {
  // The type is checked before sqlite3_column_text, which would otherwise convert a number into
  // text in place.
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return std::unexpected(wrong_type(column, "TEXT"));
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  // A null pointer from SQLite gives an empty view.
  if (data == nullptr) return std::string_view();
  return std::string_view(data, static_cast<std::size_t>(size));
}

std::expected<std::string_view, SqlError> Statement::utf8_text(int column) const {
  auto value = text(column);
  // A type error passes through unchanged; only TEXT reaches the UTF-8 check.
  if (!value) return value;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(value->data()),
                                            value->size());
  if (!crypto::check_utf8(bytes)) {
    return std::unexpected(SqlError{SQLITE_MISMATCH, SQLITE_MISMATCH,
                                    "column \"" + column_name(column) + "\" holds text that is not UTF-8"});
  }
  return value;
}

std::expected<std::int64_t, SqlError> Statement::int64(int column) const {
  // A REAL such as 3.0 is refused rather than truncated to 3.
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER)
    return std::unexpected(wrong_type(column, "an INTEGER"));
  return sqlite3_column_int64(stmt_, column);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// Ranks run NULL 0, numbers 1, text 2, blob 3: the integer 5 and the real 5.0 both become rank 1,
// number 5, and compare equal.
SortValue Statement::sort_value(int column) const {
  SortValue value;
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
      return value;
    case SQLITE_INTEGER:
      // A long double holds every 64-bit integer exactly, so integers and
      // reals compare by value as SQLite compares them.
      value.rank = 1;
      value.number = static_cast<long double>(sqlite3_column_int64(stmt_, column));
      return value;
    case SQLITE_FLOAT:
      value.rank = 1;
      value.number = sqlite3_column_double(stmt_, column);
      return value;
    case SQLITE_TEXT: {
      value.rank = 2;
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
      if (data != nullptr) value.assign(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
      return value;
    }
    default: {
      value.rank = 3;
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
      if (data != nullptr) value.assign(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
      return value;
    }
  }
}

// For example, NULL sorts before 0, any number before any text, and "abc" before "abd" and before
// "abcd".
bool sorts_before(const SortValue& a, const SortValue& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.rank == 1) return a.number < b.number;
  // Views compare as unsigned bytes (char_traits<char> compares as unsigned
  // char), a shorter prefix first: memcmp's order, SQLite's binary one.
  return a.bytes() < b.bytes();
}

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  // A column SQLite gives no name for is shown as "?".
  return name != nullptr ? name : "?";
}

SqlError Statement::wrong_type(int column, const char* expected) const {
  return {SQLITE_MISMATCH, SQLITE_MISMATCH,
          "column \"" + column_name(column) + "\" holds " +
              storage_class_name(sqlite3_column_type(stmt_, column)) + " where " + expected + " is expected"};
}

// Steps only once, so any rows after the first are left unread; a NULL in the first column fails
// int64's type check.
std::expected<std::int64_t, SqlError> single_int64(Statement& statement) {
  auto row = statement.step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(SqlError::ours("the statement returned no row"));
  return statement.int64(0);
}

}  // namespace velloran::database::detail
