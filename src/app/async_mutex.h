#pragma once

// A first-come first-served asynchronous mutex for coroutines on the Asio run
// time. A waiter suspends (no thread blocks) and is granted the mutex in the
// order in which it asked. Release hands ownership straight to the oldest
// waiter, which is then resumed through its own executor (posted, never run
// inline under the internal lock), so no later arrival can overtake it.

#include <asio/awaitable.hpp>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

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
    [[nodiscard]] bool owns_lock() const { return owner_ != nullptr; }

   private:
    AsyncMutex* owner_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Suspends until the mutex is this caller's.
  [[nodiscard]] asio::awaitable<Guard> lock();

  // Takes the mutex only if nobody holds it and nobody waits.
  [[nodiscard]] Guard try_lock();

 private:
  // Resumes one suspended waiter on its executor.
  using Resume = std::move_only_function<void()>;

  void unlock();

  std::mutex state_mutex_;
  bool held_ = false;
  std::deque<Resume> waiters_;
};

}  // namespace velloran::app
