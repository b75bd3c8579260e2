#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "database/sqlite_statement.h"
#include "database/temp_folder_vfs.h"

struct sqlite3;

// A small pool of SQLite connections on one file. <sqlite3.h> stays inside
// the .cpp files of this module.
//
// Connections are opened on demand, up to a limit; a caller that finds them
// all busy waits for one to come back. A connection that has been idle too
// long, or has lived too long, is closed by a background reaper, so a quiet
// vault holds no file handle it does not need. Each connection keeps the
// statements run on it prepared, so a repeated statement is only reset and
// bound again. SQLite's temporary files of these connections (statement
// journals, sorts too large for memory) are made in the folder of the file,
// never in the system's temporary folder: they hold titles and envelopes,
// and must stay where the vault is and go with it.
namespace velloran::database {

// What a statement that returns no rows reports.
struct StatementResult {
  std::int64_t changes = 0;
};

namespace detail {

struct PoolState;
class Connection;

// One connection lent by the pool; gives it back when it goes. Statements
// prepared or lent on it must be gone before it is given back.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&& other) noexcept;
  PooledConnection& operator=(PooledConnection&& other) noexcept;
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;
  ~PooledConnection();

  [[nodiscard]] sqlite3* handle() const;

  // The statement `sql`, prepared on this connection the first time and
  // lent again afterwards. A statement that is already out (the same text
  // twice at once) is prepared afresh for this use.
  [[nodiscard]] std::expected<Statement, SqlError> statement(std::string_view sql);

 private:
  friend struct PoolState;
  PooledConnection(std::shared_ptr<PoolState> pool, std::unique_ptr<Connection> connection,
                   std::chrono::steady_clock::time_point opened_at);
  void give_back() noexcept;

  std::shared_ptr<PoolState> pool_;
  std::unique_ptr<Connection> connection_;
  std::chrono::steady_clock::time_point opened_at_;
};

// A statement on a connection of its own from the pool; the statement goes
// back (or is finalized) before the connection does.
struct PooledStatement {
  PooledConnection connection;
  Statement statement;
};

}  // namespace detail

class ConnectionPool {
 public:
  struct Options {
    std::size_t max_connections = 10;
    std::chrono::milliseconds acquire_timeout = std::chrono::seconds(30);
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(600);
    std::chrono::milliseconds max_lifetime = std::chrono::seconds(1800);
    detail::FileSyncs syncs = detail::FileSyncs::BySqlite;
  };

  // Opens one connection to `path` (never creating the file) to prove it can
  // be reached; it stays in the pool. Error: SQLite's text.
  [[nodiscard]] static std::expected<std::shared_ptr<ConnectionPool>, std::string> open(std::string path);
  [[nodiscard]] static std::expected<std::shared_ptr<ConnectionPool>, std::string> open(std::string path,
                                                                                        Options options);

  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  // Stops lending and closes the idle connections; one still lent out is
  // closed when it comes back. Does not wait for that.
  ~ConnectionPool();

  // Executes a statement that returns no rows, binding `params` as text to
  // "?" 1..n. Error: SQLite's codes and message.
  [[nodiscard]] std::expected<StatementResult, detail::SqlError> execute(std::string_view sql,
                                                                         std::span<const std::string> params);

  // A connection for the caller's own statements: an idle one, a new one
  // while under the limit, or the first one given back within the acquire
  // timeout. Error: why none could be had.
  [[nodiscard]] std::expected<detail::PooledConnection, std::string> acquire();

  // Stops handing out connections and returns once every connection is
  // closed. Must not be called while this thread holds a connection.
  void close();

  [[nodiscard]] bool is_closed() const;
  // Connections open right now, lent out or idle.
  [[nodiscard]] std::size_t open_connections() const;

 private:
  explicit ConnectionPool(std::shared_ptr<detail::PoolState> state);

  std::shared_ptr<detail::PoolState> state_;
  std::jthread reaper_;
};

namespace detail {

// A connection from the pool with the statement `sql` lent on it.
[[nodiscard]] std::expected<PooledStatement, SqlError> prepare_pooled(ConnectionPool& pool,
                                                                      std::string_view sql);

}  // namespace detail

}  // namespace velloran::database
