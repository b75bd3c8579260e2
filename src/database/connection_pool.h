#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// A small pool of SQLite connections on one file. <sqlite3.h> stays inside
// the .cpp files of this module.
namespace velloran::database {

// What a statement that returns no rows reports.
struct StatementResult {
  std::int64_t changes = 0;
};

class ConnectionPool {
 public:
  // Opens one connection to `path` (never creating the file) to prove it can
  // be reached. Error: SQLite's text.
  [[nodiscard]] static std::expected<std::shared_ptr<ConnectionPool>, std::string> open(std::string path);

  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  ~ConnectionPool();

  // Executes a statement that returns no rows, binding `params` as text to
  // "?" 1..n. Error: SQLite's message.
  [[nodiscard]] std::expected<StatementResult, std::string> execute(std::string_view sql,
                                                                    std::span<const std::string> params);

  // Stops handing out connections and returns once every connection is
  // closed.
  void close();

  [[nodiscard]] bool is_closed() const;

  struct Impl;

 private:
  explicit ConnectionPool(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velloran::database
