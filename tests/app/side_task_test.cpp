/*
 * SideTask runs its work on a pool thread if one takes it up first, and otherwise on the caller's
 * thread when get() is called. BusyThread occupies a one-thread pool so each test can choose the
 * path. Destroying a task without calling get() skips work that had not started. It waits for work
 * already under way and destroys that work's result. An exception from the work comes out of get()
 * on either path.
 */
#include "app/side_task.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace velloran::app {
namespace {

using namespace std::chrono_literals;

// Keeps the pool's one thread busy until released, as other commands would.
class BusyThread {
 public:
  // Posts a job that signals its start and then blocks until release.
  explicit BusyThread(asio::thread_pool& pool) {
    asio::post(pool, [this] {
      started_.set_value();
      release_.get_future().wait();
    });
    // Waiting for the start makes sure the pool thread is taken before the constructor returns, so
    // work posted afterwards cannot reach it first.
    started_.get_future().wait();
  }
  BusyThread(const BusyThread&) = delete;
  BusyThread& operator=(const BusyThread&) = delete;
  ~BusyThread() { release(); }

  void release() {
    // The exchange lets release() run both explicitly and from the destructor; setting an already
    // satisfied promise would throw std::future_error.
    if (!released_.exchange(true)) release_.set_value();
  }

 private:
  std::promise<void> started_;
  std::promise<void> release_;
  std::atomic<bool> released_ = false;
};

TEST(SideTask, RunsOnAFreeThreadWhileTheCallerIsBusy) {
  asio::thread_pool pool(1);
  std::promise<std::thread::id> ran_on;
  SideTask<int> task(pool.get_executor(), [&ran_on] {
    ran_on.set_value(std::this_thread::get_id());
    return 7;
  });
  // The caller goes on with its own work; the pool's thread does this one.
  auto thread = ran_on.get_future();
  // The 10-second bound turns a hang into a failure.
  ASSERT_EQ(thread.wait_for(10s), std::future_status::ready);
  EXPECT_NE(thread.get(), std::this_thread::get_id());
  EXPECT_EQ(task.get(), 7);
  pool.join();
}

TEST(SideTask, RunsOnTheCallersThreadWhenNoThreadTookItUp) {
  asio::thread_pool pool(1);
  BusyThread busy(pool);
  std::thread::id ran_on;
  SideTask<int> task(pool.get_executor(), [&ran_on] {
    ran_on = std::this_thread::get_id();
    return 8;
  });
  // No pool thread was free, so get() ran the work inline.
  EXPECT_EQ(task.get(), 8);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  // The pool's turn comes afterwards and finds nothing left to do.
  busy.release();
  pool.join();
}

TEST(SideTask, WorkNeverCollectedRunsOnlyIfItHadStarted) {
  asio::thread_pool pool(1);
  std::atomic<int> runs = 0;
  {
    BusyThread busy(pool);
    // The task is declared after busy, so it is destroyed first, while the pool's only thread is
    // still held.
    SideTask<int> task(pool.get_executor(), [&runs] { return ++runs; });
  }
  pool.join();
  // The pool's later turn found the work abandoned and did not run it.
  EXPECT_EQ(runs.load(), 0);
}

TEST(SideTask, GoingWaitsForWorkUnderWayAndLetsItsResultGoHere) {
  asio::thread_pool pool(1);
  std::promise<void> started;
  std::promise<void> finish;
  auto finish_signal = finish.get_future().share();
  auto result_gone = std::make_shared<std::atomic<bool>>(false);
  struct Result {
    std::shared_ptr<std::atomic<bool>> gone;
    // With a move constructor declared, Result cannot be copied, and a moved-from Result holds no
    // flag. So the flag turns true only when the last holder is destroyed.
    Result(std::shared_ptr<std::atomic<bool>> flag) : gone(std::move(flag)) {}
    Result(Result&& other) noexcept : gone(std::move(other.gone)) {}
    ~Result() {
      if (gone) *gone = true;
    }
  };
  {
    SideTask<Result> task(pool.get_executor(), [&started, finish_signal, result_gone] {
      started.set_value();
      finish_signal.wait();
      return Result(result_gone);
    });
    started.get_future().wait();
    std::thread finisher([&finish] {
      // Finishes the work from another thread 50 ms later, after the task's destructor has begun
      // waiting at the brace.
      std::this_thread::sleep_for(50ms);
      finish.set_value();
    });
    finisher.detach();
  }
  // The destructor waited for the work and destroyed its result before returning.
  EXPECT_TRUE(result_gone->load());
  pool.join();
}

TEST(SideTask, AnExceptionOfTheWorkComesOutOfGet) {
  asio::thread_pool pool(1);
  for (const bool on_pool : {true, false}) {
    SCOPED_TRACE(on_pool ? "run by the pool" : "run by the caller");
    std::optional<BusyThread> busy;
    // An optional BusyThread lets each iteration choose the path: with it the caller runs the
    // work, without it the pool does.
    if (!on_pool) busy.emplace(pool);
    std::promise<void> thrown;
    SideTask<int> task(pool.get_executor(), [&thrown]() -> int {
      thrown.set_value();
      throw std::runtime_error("failed");
    });
    // On the pool path this wait ensures the work has already thrown before get() is called.
    if (on_pool) thrown.get_future().wait();
    EXPECT_THROW((void)task.get(), std::runtime_error);
  }
  pool.join();
}

}  // namespace
}  // namespace velloran::app
