#include "app/async_mutex.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace velloran::app {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    unlock();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

void AsyncMutex::Guard::unlock() {
  if (auto* owner = std::exchange(owner_, nullptr)) owner->unlock();
}

AsyncMutex::Guard AsyncMutex::try_lock() {
  std::lock_guard lock(state_mutex_);
  if (held_) return Guard{};
  held_ = true;
  return Guard{this};
}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  {
    std::lock_guard lock(state_mutex_);
    if (!held_) {
      held_ = true;
      co_return Guard{this};
    }
  }
  // Queue a resumption and suspend. The initiation runs after this coroutine
  // has suspended, so a release on another thread can only post the
  // resumption, never run it before we are ready for it. Ownership arrives
  // with the resumption: `held_` stays true across the hand-over.
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [this](auto handler) {
        std::unique_lock lock(state_mutex_);
        if (!held_) {
          // Released between our first look and now: take it directly.
          held_ = true;
          lock.unlock();
          auto executor = asio::get_associated_executor(handler);
          asio::post(executor, std::move(handler));
          return;
        }
        waiters_.emplace_back([handler = std::move(handler)]() mutable {
          auto executor = asio::get_associated_executor(handler);
          asio::post(executor, std::move(handler));
        });
      },
      asio::use_awaitable);
  co_return Guard{this};
}

void AsyncMutex::unlock() {
  Resume next;
  {
    std::lock_guard lock(state_mutex_);
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();
}

}  // namespace velloran::app
