#pragma once

// Work run beside the caller's own: handed to the pool at once, so that a
// free thread takes it up while the caller does something else (a key
// derivation), and collected by the caller once that is done. Should no
// thread have taken it up by then, the caller runs it itself: collecting
// never waits for work that has not started, so callers that all collect
// cannot hold up each other's work, however few threads the pool has.

#include <asio/post.hpp>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velloran::app {

template <typename T>
class SideTask {
 public:
  template <typename Executor, typename Work>
  SideTask(const Executor& executor, Work work) : shared_(std::make_shared<Shared>()) {
    shared_->work = std::move(work);
    asio::post(executor, [shared = shared_] { shared->run_if_waiting(); });
  }
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;
  // Work that has not started never runs; work under way is waited for, and
  // what it made goes here, not later on another thread.
  ~SideTask() {
    if (shared_) shared_->take(false);
  }

  // The work's result, once; runs the work here when no thread has taken it
  // up. An exception of the work comes out here.
  [[nodiscard]] T get() {
    auto shared = std::exchange(shared_, nullptr);
    return std::move(*shared->take(true));
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable finished;
    bool started = false;
    bool done = false;
    std::move_only_function<T()> work;
    std::optional<T> result;
    std::exception_ptr error;

    void run_if_waiting() {
      std::unique_lock lock(mutex);
      if (started) return;
      started = true;
      auto taken = std::move(work);
      lock.unlock();
      std::optional<T> made;
      std::exception_ptr failure;
      try {
        made.emplace(taken());
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (made) result.emplace(std::move(*made));
      error = failure;
      done = true;
      finished.notify_all();
    }

    // The result, running the work here first if `run` and nobody has.
    std::optional<T> take(bool run) {
      std::unique_lock lock(mutex);
      if (!started) {
        if (!run) {
          started = true;
          const auto never_run = std::move(work);
          return std::nullopt;
        }
        lock.unlock();
        run_if_waiting();
        lock.lock();
      }
      finished.wait(lock, [this] { return done; });
      if (error && run) std::rethrow_exception(error);
      return std::exchange(result, std::nullopt);
    }
  };

  std::shared_ptr<Shared> shared_;
};

}  // namespace velloran::app
