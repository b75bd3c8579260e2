#include "database/connection_pool.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "database/sqlite_statement.h"
#include "database/temp_folder_vfs.h"

namespace velloran::database {

namespace detail {

using Clock = std::chrono::steady_clock;

namespace {

// Statements kept prepared per connection: more than every statement text
// of the program, so only a caller with texts of its own ever goes past it.
constexpr std::size_t kMaxCachedStatements = 32;

}  // namespace

// One SQLite connection and the statements kept prepared on it. Closing it
// finalizes them first, so the handle is closed at once, never left to
// linger on the file.
class Connection {
 public:
  // Opens the file read-write and never creates it: a vault that is not
  // there must fail to open rather than appear empty. No URI parsing, so
  // every byte of the path names the file.
  static std::expected<std::unique_ptr<Connection>, std::string> open(const std::string& path,
                                                                      const char* vfs) {
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, vfs);
    if (rc != SQLITE_OK) {
      std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
      sqlite3_close_v2(handle);
      return std::unexpected(std::move(message));
    }
    // Another connection of this pool, or another program, may hold the
    // write lock for a moment; wait for it instead of failing with
    // "database is locked".
    sqlite3_busy_timeout(handle, 5000);
    return std::unique_ptr<Connection>(new Connection(handle));
  }

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    for (const auto& cached : cache_) sqlite3_finalize(cached->stmt);
    sqlite3_close_v2(handle_);
  }

  [[nodiscard]] sqlite3* handle() const { return handle_; }

  std::expected<Statement, SqlError> statement(std::string_view sql) {
    bool kept = false;
    for (const auto& cached : cache_) {
      if (cached->sql != sql) continue;
      if (!cached->lent) {
        cached->lent = true;
        return Statement(handle_, cached->stmt, &cached->lent);
      }
      kept = true;
      break;
    }
    auto fresh = Statement::prepare(handle_, sql);
    if (!fresh || kept || cache_.size() >= kMaxCachedStatements) return fresh;
    // Keep this one: it goes back to the cache instead of being finalized.
    sqlite3_stmt* stmt = fresh->detach();
    auto& cached = cache_.emplace_back(std::make_unique<Cached>(Cached{std::string(sql), stmt, true}));
    return Statement(handle_, stmt, &cached->lent);
  }

 private:
  struct Cached {
    std::string sql;
    sqlite3_stmt* stmt;
    bool lent;
  };

  explicit Connection(sqlite3* handle) : handle_(handle) {}

  sqlite3* handle_;
  // Each entry has a fixed address: a lent statement points at its flag.
  std::vector<std::unique_ptr<Cached>> cache_;
};

struct IdleConnection {
  std::unique_ptr<Connection> connection;
  Clock::time_point opened_at;
  Clock::time_point idle_since;
};

// Threads sleep on two conditions apart, so that no return of a connection
// wakes more than it must: a caller waiting for a connection is woken by the
// return of one (one caller per connection), and the reaper only by what can
// bring its next closing forward (a connection newly opened, the pool
// closing). Its deadline also covers the connections lent out, as the
// earliest they could fall due once back, so a plain return never needs it.
struct PoolState {
  // First, so it goes last: every connection opened with it closes before.
  std::unique_ptr<TempFolderVfs> vfs;
  std::string path;
  ConnectionPool::Options options;

  mutable std::mutex mutex;
  // Callers of acquire waiting for a connection, and close waiting for the
  // last one to be closed.
  std::condition_variable returned;
  std::condition_variable reaper_wake;
  bool closed = false;
  // Lent out plus idle.
  std::size_t open_count = 0;
  // Callers of acquire waiting on `returned`.
  std::size_t waiting = 0;
  // The most recently returned last, so the warmest one is reused first.
  std::vector<IdleConnection> idle;
  // When each connection lent out was opened, in no order.
  std::vector<Clock::time_point> lent_opened_at;

  [[nodiscard]] bool expired(const IdleConnection& c, Clock::time_point now) const {
    return now - c.idle_since >= options.idle_timeout || now - c.opened_at >= options.max_lifetime;
  }

  // Closes the idle connections that are due, outside the lock (closing
  // may touch the disk). True when it closed any: the state may have
  // changed meanwhile, so the caller looks again.
  bool close_expired(std::unique_lock<std::mutex>& lock) {
    const auto now = Clock::now();
    std::vector<std::unique_ptr<Connection>> due;
    std::erase_if(idle, [&](IdleConnection& c) {
      if (!expired(c, now)) return false;
      due.push_back(std::move(c.connection));
      return true;
    });
    if (due.empty()) return false;
    open_count -= due.size();
    lock.unlock();
    due.clear();
    // Below the limit again: a waiting caller may open one of its own.
    returned.notify_all();
    lock.lock();
    return true;
  }

  // The earliest time a connection may fall due: an idle one at its own
  // time, one lent out no earlier than a full idle timeout from now (were it
  // given back at once) or the end of its lifetime.
  [[nodiscard]] std::optional<Clock::time_point> next_expiry(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    const auto sooner = [&next](Clock::time_point at) {
      if (!next || at < *next) next = at;
    };
    for (const auto& c : idle)
      sooner(std::min(c.idle_since + options.idle_timeout, c.opened_at + options.max_lifetime));
    // Never less than a moment ahead, so that a connection held past its
    // time does not keep the reaper spinning until it comes back.
    const auto lent_floor = now + std::chrono::milliseconds(1);
    for (const auto opened_at : lent_opened_at) {
      sooner(std::max(lent_floor, std::min(now + options.idle_timeout, opened_at + options.max_lifetime)));
    }
    return next;
  }

  PooledConnection lend(const std::shared_ptr<PoolState>& self, std::unique_ptr<Connection> connection,
                        Clock::time_point opened_at) {
    lent_opened_at.push_back(opened_at);
    return PooledConnection(self, std::move(connection), opened_at);
  }

  std::expected<PooledConnection, std::string> acquire(const std::shared_ptr<PoolState>& self) {
    std::unique_lock lock(mutex);
    const auto deadline = Clock::now() + options.acquire_timeout;
    for (;;) {
      if (closed) return std::unexpected(std::string("the connection pool is closed"));
      if (close_expired(lock)) continue;
      if (!idle.empty()) {
        IdleConnection c = std::move(idle.back());
        idle.pop_back();
        return lend(self, std::move(c.connection), c.opened_at);
      }
      if (open_count < options.max_connections) {
        ++open_count;
        lock.unlock();
        auto connection = Connection::open(path, vfs->name());
        lock.lock();
        if (!connection) {
          --open_count;
          lock.unlock();
          returned.notify_all();
          return std::unexpected(std::move(connection.error()));
        }
        auto lent = lend(self, std::move(*connection), Clock::now());
        lock.unlock();
        // Its time may come before anything the reaper waits for.
        reaper_wake.notify_one();
        return lent;
      }
      ++waiting;
      const bool timed_out = returned.wait_until(lock, deadline) == std::cv_status::timeout;
      --waiting;
      if (timed_out && !closed && idle.empty() && open_count >= options.max_connections) {
        return std::unexpected("timed out after " + std::to_string(options.acquire_timeout.count()) +
                               " ms waiting for a free database connection");
      }
    }
  }

  void give_back(std::unique_ptr<Connection> connection, Clock::time_point opened_at) {
    std::unique_lock lock(mutex);
    if (auto it = std::find(lent_opened_at.begin(), lent_opened_at.end(), opened_at);
        it != lent_opened_at.end()) {
      *it = lent_opened_at.back();
      lent_opened_at.pop_back();
    }
    const auto now = Clock::now();
    if (closed || now - opened_at >= options.max_lifetime) {
      --open_count;
      lock.unlock();
      connection.reset();
      // close may be waiting for the count, a caller for room to open one.
      returned.notify_all();
      return;
    }
    idle.push_back({std::move(connection), opened_at, now});
    const bool someone_waits = waiting > 0;
    lock.unlock();
    if (someone_waits) returned.notify_one();
  }

  // Marks the pool closed and closes what is idle; returns at once.
  void shut() {
    std::unique_lock lock(mutex);
    closed = true;
    std::vector<IdleConnection> closing = std::move(idle);
    idle.clear();
    open_count -= closing.size();
    lock.unlock();
    closing.clear();
    returned.notify_all();
    reaper_wake.notify_all();
  }

  void reap_until_closed() {
    std::unique_lock lock(mutex);
    while (!closed) {
      if (close_expired(lock)) continue;
      if (auto next = next_expiry(Clock::now())) {
        reaper_wake.wait_until(lock, *next);
      } else {
        reaper_wake.wait(lock);
      }
    }
  }
};

PooledConnection::PooledConnection(std::shared_ptr<PoolState> pool, std::unique_ptr<Connection> connection,
                                   Clock::time_point opened_at)
    : pool_(std::move(pool)), connection_(std::move(connection)), opened_at_(opened_at) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)),
      connection_(std::move(other.connection_)),
      opened_at_(other.opened_at_) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    give_back();
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
    opened_at_ = other.opened_at_;
  }
  return *this;
}

PooledConnection::~PooledConnection() { give_back(); }

sqlite3* PooledConnection::handle() const { return connection_ ? connection_->handle() : nullptr; }

std::expected<Statement, SqlError> PooledConnection::statement(std::string_view sql) {
  if (!connection_) return std::unexpected(SqlError::ours("the connection was given back"));
  return connection_->statement(sql);
}

void PooledConnection::give_back() noexcept {
  if (connection_ && pool_) pool_->give_back(std::move(connection_), opened_at_);
  connection_.reset();
  pool_.reset();
}

std::expected<PooledStatement, SqlError> prepare_pooled(ConnectionPool& pool, std::string_view sql) {
  auto connection = pool.acquire();
  if (!connection) return std::unexpected(SqlError::ours(std::move(connection.error())));
  auto statement = connection->statement(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return PooledStatement{std::move(*connection), std::move(*statement)};
}

}  // namespace detail

std::expected<std::shared_ptr<ConnectionPool>, std::string> ConnectionPool::open(std::string path) {
  return open(std::move(path), Options{});
}

std::expected<std::shared_ptr<ConnectionPool>, std::string> ConnectionPool::open(std::string path,
                                                                                 Options options) {
  options.max_connections = std::max<std::size_t>(options.max_connections, 1);
  auto vfs = detail::TempFolderVfs::create(std::filesystem::path(path).parent_path().string(), options.syncs);
  if (!vfs) return std::unexpected(std::move(vfs.error()));
  auto first = detail::Connection::open(path, (*vfs)->name());
  if (!first) return std::unexpected(std::move(first.error()));
  auto state = std::make_shared<detail::PoolState>();
  state->vfs = std::move(*vfs);
  state->path = std::move(path);
  state->options = options;
  const auto now = detail::Clock::now();
  state->idle.push_back({std::move(*first), now, now});
  state->open_count = 1;
  return std::shared_ptr<ConnectionPool>(new ConnectionPool(std::move(state)));
}

ConnectionPool::ConnectionPool(std::shared_ptr<detail::PoolState> state)
    : state_(std::move(state)), reaper_([s = state_] { s->reap_until_closed(); }) {}

ConnectionPool::~ConnectionPool() {
  state_->shut();
  // The reaper holds its own reference to the state; it sees `closed` and ends.
  if (reaper_.joinable()) reaper_.join();
}

std::expected<detail::PooledConnection, std::string> ConnectionPool::acquire() {
  return state_->acquire(state_);
}

std::expected<StatementResult, detail::SqlError> ConnectionPool::execute(
    std::string_view sql, std::span<const std::string> params) {
  auto query = detail::prepare_pooled(*this, sql);
  if (!query) return std::unexpected(std::move(query.error()));
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (auto bound = query->statement.bind_text(static_cast<int>(i + 1), params[i]); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
  }
  for (;;) {
    auto row = query->statement.step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) break;
  }
  return StatementResult{sqlite3_changes64(query->connection.handle())};
}

void ConnectionPool::close() {
  state_->shut();
  std::unique_lock lock(state_->mutex);
  state_->returned.wait(lock, [&] { return state_->open_count == 0; });
}

bool ConnectionPool::is_closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

std::size_t ConnectionPool::open_connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->open_count;
}

}  // namespace velloran::database
