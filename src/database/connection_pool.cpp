#include "database/connection_pool.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "database/sqlite_statement.h"

namespace velloran::database {

namespace detail {

using Clock = std::chrono::steady_clock;

namespace {

// Opens the file read-write and never creates it: a vault that is not there
// must fail to open rather than appear empty. No URI parsing, so every byte
// of the path names the file.
std::expected<sqlite3*, std::string> open_handle(const std::string& path) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    return std::unexpected(std::move(message));
  }
  // Another connection of this pool, or another program, may hold the write
  // lock for a moment; wait for it instead of failing with "database is locked".
  sqlite3_busy_timeout(handle, 5000);
  return handle;
}

}  // namespace

struct IdleConnection {
  sqlite3* handle;
  Clock::time_point opened_at;
  Clock::time_point idle_since;
};

struct PoolState {
  std::string path;
  ConnectionPool::Options options;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  // Lent out plus idle.
  std::size_t open_count = 0;
  // The most recently returned last, so the warmest one is reused first.
  std::vector<IdleConnection> idle;

  [[nodiscard]] bool expired(const IdleConnection& c, Clock::time_point now) const {
    return now - c.idle_since >= options.idle_timeout || now - c.opened_at >= options.max_lifetime;
  }

  // Closes the idle connections that are due, outside the lock (closing
  // may touch the disk). True when it closed any: the state may have
  // changed meanwhile, so the caller looks again.
  bool close_expired(std::unique_lock<std::mutex>& lock) {
    const auto now = Clock::now();
    std::vector<sqlite3*> due;
    std::erase_if(idle, [&](const IdleConnection& c) {
      if (!expired(c, now)) return false;
      due.push_back(c.handle);
      return true;
    });
    if (due.empty()) return false;
    open_count -= due.size();
    lock.unlock();
    close_all(due);
    changed.notify_all();
    lock.lock();
    return true;
  }

  [[nodiscard]] std::optional<Clock::time_point> next_expiry() const {
    std::optional<Clock::time_point> next;
    for (const auto& c : idle) {
      const auto at = std::min(c.idle_since + options.idle_timeout, c.opened_at + options.max_lifetime);
      if (!next || at < *next) next = at;
    }
    return next;
  }

  static void close_all(const std::vector<sqlite3*>& handles) {
    for (sqlite3* h : handles) sqlite3_close_v2(h);
  }

  std::expected<PooledConnection, std::string> acquire(const std::shared_ptr<PoolState>& self) {
    std::unique_lock lock(mutex);
    const auto deadline = Clock::now() + options.acquire_timeout;
    for (;;) {
      if (closed) return std::unexpected(std::string("the connection pool is closed"));
      if (close_expired(lock)) continue;
      if (!idle.empty()) {
        IdleConnection c = idle.back();
        idle.pop_back();
        return PooledConnection(self, c.handle, c.opened_at);
      }
      if (open_count < options.max_connections) {
        ++open_count;
        lock.unlock();
        auto handle = open_handle(path);
        if (!handle) {
          lock.lock();
          --open_count;
          lock.unlock();
          changed.notify_all();
          return std::unexpected(std::move(handle.error()));
        }
        return PooledConnection(self, *handle, Clock::now());
      }
      const bool timed_out = changed.wait_until(lock, deadline) == std::cv_status::timeout;
      if (timed_out && !closed && idle.empty() && open_count >= options.max_connections) {
        return std::unexpected("timed out after " + std::to_string(options.acquire_timeout.count()) +
                               " ms waiting for a free database connection");
      }
    }
  }

  void give_back(sqlite3* handle, Clock::time_point opened_at) {
    std::unique_lock lock(mutex);
    const auto now = Clock::now();
    if (closed || now - opened_at >= options.max_lifetime) {
      --open_count;
      lock.unlock();
      sqlite3_close_v2(handle);
    } else {
      idle.push_back({handle, opened_at, now});
      lock.unlock();
    }
    changed.notify_all();
  }

  // Marks the pool closed and closes what is idle; returns at once.
  void shut() {
    std::unique_lock lock(mutex);
    closed = true;
    std::vector<sqlite3*> handles;
    for (const auto& c : idle) handles.push_back(c.handle);
    idle.clear();
    open_count -= handles.size();
    lock.unlock();
    close_all(handles);
    changed.notify_all();
  }

  void reap_until_closed() {
    std::unique_lock lock(mutex);
    while (!closed) {
      if (close_expired(lock)) continue;
      if (auto next = next_expiry()) {
        changed.wait_until(lock, *next);
      } else {
        changed.wait(lock);
      }
    }
  }
};

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)),
      handle_(std::exchange(other.handle_, nullptr)),
      opened_at_(other.opened_at_) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    give_back();
    pool_ = std::move(other.pool_);
    handle_ = std::exchange(other.handle_, nullptr);
    opened_at_ = other.opened_at_;
  }
  return *this;
}

PooledConnection::~PooledConnection() { give_back(); }

void PooledConnection::give_back() noexcept {
  if (handle_ != nullptr && pool_) pool_->give_back(std::exchange(handle_, nullptr), opened_at_);
  pool_.reset();
}

}  // namespace detail

std::expected<std::shared_ptr<ConnectionPool>, std::string> ConnectionPool::open(std::string path) {
  return open(std::move(path), Options{});
}

std::expected<std::shared_ptr<ConnectionPool>, std::string> ConnectionPool::open(std::string path,
                                                                                 Options options) {
  options.max_connections = std::max<std::size_t>(options.max_connections, 1);
  auto first = detail::open_handle(path);
  if (!first) return std::unexpected(std::move(first.error()));
  auto state = std::make_shared<detail::PoolState>();
  state->path = std::move(path);
  state->options = options;
  const auto now = detail::Clock::now();
  state->idle.push_back({*first, now, now});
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

std::expected<StatementResult, std::string> ConnectionPool::execute(std::string_view sql,
                                                                    std::span<const std::string> params) {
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
  state_->changed.wait(lock, [&] { return state_->open_count == 0; });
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
