#include "app/async_mutex.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace velloran::app {
namespace {

using namespace std::chrono_literals;

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// Counts holders inside the critical section and remembers the most seen at
// once.
struct Occupancy {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};

  void enter() {
    const int now = ++inside;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
  void leave() { --inside; }
};

TEST(AsyncMutex, GrantsWaitersInArrivalOrderAcrossThreads) {
  // Waiters queue up one at a time on a single-threaded context, so their
  // arrival order is known; inside the lock each one hops to a pool thread
  // and sleeps, so the hand-over happens from other threads while later
  // waiters are parked.
  constexpr int kWaiters = 64;
  AsyncMutex mutex;
  asio::io_context arrivals;
  asio::thread_pool workers(4);
  std::mutex order_mutex;
  std::vector<int> order;
  Occupancy occupancy;
  std::promise<void> all_done;
  std::atomic<int> finished{0};

  auto holder = mutex.try_lock();
  ASSERT_TRUE(holder.owns_lock());
  for (int i = 0; i < kWaiters; ++i) {
    asio::co_spawn(
        arrivals,
        [&, i]() -> asio::awaitable<void> {
          auto guard = co_await mutex.lock();
          occupancy.enter();
          {
            std::lock_guard lock(order_mutex);
            order.push_back(i);
          }
          co_await asio::post(workers.get_executor(), asio::use_awaitable);
          co_await sleep_for(1ms);
          occupancy.leave();
          guard.unlock();
          if (++finished == kWaiters) all_done.set_value();
        },
        asio::detached);
    arrivals.poll();  // this waiter is now queued behind the earlier ones
  }
  EXPECT_TRUE(order.empty()) << "a waiter got the mutex while it was held";

  auto work = asio::make_work_guard(arrivals);
  std::thread runner([&] { arrivals.run(); });
  holder.unlock();
  const bool done = all_done.get_future().wait_for(30s) == std::future_status::ready;
  work.reset();
  arrivals.stop();
  runner.join();
  workers.join();

  ASSERT_TRUE(done) << "the waiters did not all get the mutex";
  std::vector<int> expected(kWaiters);
  for (int i = 0; i < kWaiters; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(occupancy.most.load(), 1);
}

TEST(AsyncMutex, StaysExclusiveWhileHoldersSuspend) {
  constexpr int kTasks = 8;
  constexpr int kRounds = 10;
  AsyncMutex mutex;
  asio::thread_pool pool(4);
  Occupancy occupancy;
  int unguarded_counter = 0;  // written only under the mutex

  for (int t = 0; t < kTasks; ++t) {
    asio::co_spawn(
        pool,
        [&]() -> asio::awaitable<void> {
          for (int round = 0; round < kRounds; ++round) {
            auto guard = co_await mutex.lock();
            occupancy.enter();
            const int before = unguarded_counter;
            co_await sleep_for(1ms);
            unguarded_counter = before + 1;
            occupancy.leave();
          }
        },
        asio::detached);
  }
  pool.join();

  EXPECT_EQ(occupancy.most.load(), 1);
  EXPECT_EQ(unguarded_counter, kTasks * kRounds);
}

TEST(AsyncMutex, WaitingBlocksNoThread) {
  // One thread only: if the waiter blocked it, the holder's timer could never
  // fire and neither task would finish.
  AsyncMutex mutex;
  asio::thread_pool pool(1);
  std::vector<char> order;
  std::promise<void> done;

  asio::co_spawn(
      pool,
      [&]() -> asio::awaitable<void> {
        auto guard = co_await mutex.lock();
        asio::co_spawn(
            co_await asio::this_coro::executor,
            [&]() -> asio::awaitable<void> {
              auto second = co_await mutex.lock();
              order.push_back('B');
              done.set_value();
            },
            asio::detached);
        co_await sleep_for(20ms);
        order.push_back('A');
      },
      asio::detached);

  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  pool.join();
  EXPECT_EQ(order, (std::vector<char>{'A', 'B'}));
}

TEST(AsyncMutex, GuardReleasesExactlyOnce) {
  AsyncMutex mutex;
  {
    auto first = mutex.try_lock();
    ASSERT_TRUE(first.owns_lock());
    EXPECT_FALSE(mutex.try_lock().owns_lock());

    AsyncMutex::Guard moved = std::move(first);
    EXPECT_FALSE(first.owns_lock());
    EXPECT_FALSE(mutex.try_lock().owns_lock()) << "moving the guard released the mutex";

    moved.unlock();
    auto second = mutex.try_lock();
    EXPECT_TRUE(second.owns_lock());
    moved.unlock();  // a second release must not free the mutex held by `second`
    EXPECT_FALSE(mutex.try_lock().owns_lock());
  }
  EXPECT_TRUE(mutex.try_lock().owns_lock()) << "the guard's end did not release the mutex";
}

}  // namespace
}  // namespace velloran::app
