#pragma once

// A first-come first-served asynchronous mutex for coroutines on the Asio run
// time. A waiter suspends (no thread blocks) and is granted the mutex in the
// order in which it asked; release hands it straight to the next waiter.

#include <deque>
#include <mutex>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace velloran::app {

class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { unlock(); }

    // Releases early; a second call does nothing.
    void unlock();

   private:
    AsyncMutex* owner_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Suspends until the mutex is this caller's.
  [[nodiscard]] asio::awaitable<Guard> lock();

 private:
  struct Waiter;
  void unlock();

  std::mutex state_mutex_;
  bool held_ = false;
  std::deque<Waiter*> waiters_;
};

}  // namespace velloran::app
