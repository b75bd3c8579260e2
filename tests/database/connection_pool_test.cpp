#include "database/connection_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vault_files.h"

namespace velloran::database {
namespace {

using namespace std::chrono_literals;
using testing::raw_sql;
using testing::TempFolder;

class ConnectionPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { raw_sql(file_, "CREATE TABLE t (v TEXT PRIMARY KEY);"); }

  std::shared_ptr<ConnectionPool> open_pool(ConnectionPool::Options options = {}) {
    auto pool = ConnectionPool::open(file_.string(), options);
    EXPECT_TRUE(pool.has_value()) << pool.error();
    return pool ? *pool : nullptr;
  }

  // Polls until the condition holds or a generous limit passes.
  template <typename Condition>
  static bool eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  TempFolder folder_;
  std::filesystem::path file_ = folder_.file("pool.db");
};

TEST_F(ConnectionPoolTest, MissingFileFailsWithSqliteTextAndIsNotCreated) {
  const auto missing = folder_.file("absent.db");
  auto pool = ConnectionPool::open(missing.string());
  ASSERT_FALSE(pool.has_value());
  EXPECT_EQ(pool.error(), "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ConnectionPoolTest, PathIsTakenLiterallyNotAsUri) {
  // A path that looks like a URI with options must name a file, not set modes.
  auto pool = ConnectionPool::open("file:" + file_.string() + "?mode=rwc");
  EXPECT_FALSE(pool.has_value());
}

TEST_F(ConnectionPoolTest, ExecuteBindsTextParametersAndCountsChanges) {
  auto pool = open_pool();
  const std::vector<std::string> params = {"a'b", ""};
  auto inserted = pool->execute("INSERT INTO t (v) VALUES (?), (?)", params);
  ASSERT_TRUE(inserted.has_value()) << inserted.error();
  EXPECT_EQ(inserted->changes, 2);
  auto rows = raw_sql(file_, "SELECT v, typeof(v) FROM t ORDER BY v");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (testing::Row{"", "text"}));
  EXPECT_EQ(rows[1], (testing::Row{"a'b", "text"}));
}

TEST_F(ConnectionPoolTest, ExecuteReportsSqliteMessages) {
  auto pool = open_pool();
  const std::vector<std::string> one = {"x"};
  ASSERT_TRUE(pool->execute("INSERT INTO t (v) VALUES (?)", one).has_value());
  struct Case {
    std::string sql;
    std::string message;
  } cases[] = {
      {"INSERT INTO t (v) VALUES (?)", "UNIQUE constraint failed: t.v"},
      {"INSERT INTO nowhere (v) VALUES (?)", "no such table: nowhere"},
      {"INSERT INTO t (v) VALUES (?, ?)", "2 values for 1 columns"},
  };
  for (const auto& c : cases) {
    auto result = pool->execute(c.sql, one);
    ASSERT_FALSE(result.has_value()) << c.sql;
    EXPECT_EQ(result.error(), c.message) << c.sql;
  }
}

TEST_F(ConnectionPoolTest, ReusesAnIdleConnectionInsteadOfOpeningAnother) {
  auto pool = open_pool();
  for (int i = 0; i < 5; ++i) {
    auto connection = pool->acquire();
    ASSERT_TRUE(connection.has_value());
  }
  EXPECT_EQ(pool->open_connections(), 1u);
}

TEST_F(ConnectionPoolTest, OpensUpToTheLimitThenTimesOutWithAClearText) {
  auto pool = open_pool({.max_connections = 2, .acquire_timeout = 100ms});
  auto first = pool->acquire();
  auto second = pool->acquire();
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(pool->open_connections(), 2u);

  auto third = pool->acquire();
  ASSERT_FALSE(third.has_value());
  EXPECT_EQ(third.error(), "timed out after 100 ms waiting for a free database connection");
}

TEST_F(ConnectionPoolTest, AWaiterGetsTheConnectionThatIsGivenBack) {
  auto pool = open_pool({.max_connections = 1, .acquire_timeout = 10s});
  auto held = pool->acquire();
  ASSERT_TRUE(held.has_value());
  auto waiter = std::async(std::launch::async, [&] { return pool->acquire().has_value(); });
  std::this_thread::sleep_for(20ms);
  { auto released = std::move(*held); }
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(pool->open_connections(), 1u);
}

TEST_F(ConnectionPoolTest, IdleAndOldConnectionsAreClosed) {
  struct Case {
    const char* name;
    ConnectionPool::Options options;
  } cases[] = {
      {"idle timeout", {.idle_timeout = 30ms}},
      {"max lifetime", {.max_lifetime = 30ms}},
  };
  for (const auto& c : cases) {
    auto pool = open_pool(c.options);
    { auto used = pool->acquire(); }
    EXPECT_TRUE(eventually([&] { return pool->open_connections() == 0; })) << c.name;
    // The pool still serves after it has emptied itself.
    EXPECT_TRUE(pool->execute("SELECT 1", {}).has_value()) << c.name;
  }
}

TEST_F(ConnectionPoolTest, CloseWaitsForLentConnectionsThenRefusesMore) {
  auto pool = open_pool();
  auto held = pool->acquire();
  ASSERT_TRUE(held.has_value());
  std::atomic<bool> closed = false;
  std::thread closer([&] {
    pool->close();
    closed = true;
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(closed.load());
  { auto released = std::move(*held); }
  closer.join();
  EXPECT_TRUE(closed.load());
  EXPECT_TRUE(pool->is_closed());
  EXPECT_EQ(pool->open_connections(), 0u);

  auto refused = pool->acquire();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "the connection pool is closed");
}

TEST_F(ConnectionPoolTest, AfterCloseTheFileCanBeDeleted) {
  auto pool = open_pool();
  ASSERT_TRUE(pool->execute("INSERT INTO t (v) VALUES ('x')", {}).has_value());
  pool->close();
  std::error_code error;
  EXPECT_TRUE(std::filesystem::remove(file_, error)) << error.message();
}

TEST_F(ConnectionPoolTest, ConcurrentCallersNeverExceedTheLimit) {
  auto pool = open_pool({.max_connections = 3});
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const std::vector<std::string> params = {std::to_string(t) + "-" + std::to_string(i)};
        if (!pool->execute("INSERT INTO t (v) VALUES (?)", params)) ++failures;
        if (pool->open_connections() > 3) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(raw_sql(file_, "SELECT COUNT(*) FROM t")[0][0], "80");
}

}  // namespace
}  // namespace velloran::database
