#include "database/sqlite_statement.h"

#include <sqlite3.h>

#include <utility>

namespace velloran::database::detail {

namespace {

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

std::expected<Statement, std::string> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(std::string(sqlite3_errmsg(db)));
  }
  if (stmt == nullptr) return std::unexpected(std::string("the statement text holds no statement"));
  return Statement(db, stmt);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

std::expected<void, std::string> Statement::bind_text(int index, std::string_view text) {
  // A zero-length view may carry a null pointer, which SQLite would bind as
  // NULL; the empty text must stay text.
  const char* data = text.data() != nullptr ? text.data() : "";
  if (sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) {
    return std::unexpected(std::string(sqlite3_errmsg(db_)));
  }
  return {};
}

std::expected<bool, std::string> Statement::step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      return std::unexpected(std::string(sqlite3_errmsg(db_)));
  }
}

std::expected<std::string_view, std::string> Statement::text(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return std::unexpected(wrong_type(column, "TEXT"));
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr) return std::string_view();
  return std::string_view(data, static_cast<std::size_t>(size));
}

std::expected<std::int64_t, std::string> Statement::int64(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER)
    return std::unexpected(wrong_type(column, "an INTEGER"));
  return sqlite3_column_int64(stmt_, column);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::wrong_type(int column, const char* expected) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return std::string("column \"") + (name != nullptr ? name : "?") + "\" holds " +
         storage_class_name(sqlite3_column_type(stmt_, column)) + " where " + expected + " is expected";
}

std::expected<PooledStatement, std::string> prepare_pooled(ConnectionPool& pool, std::string_view sql) {
  auto connection = pool.acquire();
  if (!connection) return std::unexpected(std::move(connection.error()));
  auto statement = Statement::prepare(connection->handle(), sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return PooledStatement{std::move(*connection), std::move(*statement)};
}

std::expected<std::int64_t, std::string> single_int64(Statement& statement) {
  auto row = statement.step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(std::string("the statement returned no row"));
  return statement.int64(0);
}

}  // namespace velloran::database::detail
