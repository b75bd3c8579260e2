#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "database/connection_pool.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velloran::database::detail {

// One prepared statement, finalized when it goes. Errors are SQLite's own
// message texts, or for a column of the wrong type a text naming the column.
class Statement {
 public:
  [[nodiscard]] static std::expected<Statement, std::string> prepare(sqlite3* db, std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds without copying: `text` must stay alive and unchanged until the
  // statement has finished running.
  [[nodiscard]] std::expected<void, std::string> bind_text(int index, std::string_view text);

  // true when a row is ready, false when the statement is done.
  [[nodiscard]] std::expected<bool, std::string> step();

  // Column readers for the current row. The text view lives until the next
  // step.
  [[nodiscard]] std::expected<std::string_view, std::string> text(int column) const;
  [[nodiscard]] std::expected<std::int64_t, std::string> int64(int column) const;
  [[nodiscard]] bool is_null(int column) const;

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  [[nodiscard]] std::string wrong_type(int column, const char* expected) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// A statement prepared on a connection of its own from the pool; the
// statement is finalized before the connection goes back.
struct PooledStatement {
  PooledConnection connection;
  Statement statement;
};

[[nodiscard]] std::expected<PooledStatement, std::string> prepare_pooled(ConnectionPool& pool,
                                                                         std::string_view sql);

// Runs a statement expected to give one row and reads its first column as a
// signed 64-bit integer.
[[nodiscard]] std::expected<std::int64_t, std::string> single_int64(Statement& statement);

}  // namespace velloran::database::detail
