/*
 * Exercises ConnectionPool against a real SQLite file, which the fixture creates with one
 * text-keyed table in a temporary folder. The tests cover opening (missing files, URI-looking
 * paths), execute's binding and error reporting, how acquire reuses, limits and hands back
 * connections under contention, idle and lifetime reaping, close, and where large sorts spill
 * their temporary files. An acquired connection goes back to the pool when its handle is
 * destroyed, which many tests trigger with a scoped block or a move into a temporary. Several
 * checks read the process's open file names or other threads' context switches through support
 * helpers.
 */
#include "database/connection_pool.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "database/sqlite_statement.h"
#include "support/thread_switches.h"
#include "vault_files.h"

namespace velloran::database {
namespace {

using namespace std::chrono_literals;
using testing::raw_sql;
using testing::TempFolder;

class ConnectionPoolTest : public ::testing::Test {
 protected:
  // raw_sql creates the file as well as the table, which open_pool relies on because opening a
  // missing file fails.
  void SetUp() override { raw_sql(file_, "CREATE TABLE t (v TEXT PRIMARY KEY);"); }

  std::shared_ptr<ConnectionPool> open_pool(ConnectionPool::Options options = {}) {
    auto pool = ConnectionPool::open(file_.string(), options);
    EXPECT_TRUE(pool.has_value()) << pool.error();
    // On failure the EXPECT marks the test failed and the caller receives a null pool.
    return pool ? *pool : nullptr;
  }

  // Polls until the condition holds or a generous limit passes.
  template <typename Condition>
  static bool eventually(Condition condition) {
    // Five seconds bounds a condition that never comes true; the 5 ms polling keeps each check
    // cheap.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  TempFolder folder_;
  // Declared after folder_ so that the folder exists when this initializer runs, since members are
  // initialized in declaration order.
  std::filesystem::path file_ = folder_.file("pool.db");
};

TEST_F(ConnectionPoolTest, MissingFileFailsWithSqliteTextAndIsNotCreated) {
  const auto missing = folder_.file("absent.db");
  auto pool = ConnectionPool::open(missing.string());
  ASSERT_FALSE(pool.has_value());
  EXPECT_EQ(pool.error(), "unable to open database file");
  // Plain sqlite3_open would create the file here; the pool must only open existing files.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ConnectionPoolTest, PathIsTakenLiterallyNotAsUri) {
  // A path that looks like a URI with options must name a file, not set modes.
  auto pool = ConnectionPool::open("file:" + file_.string() + "?mode=rwc");
  // Read as a URI, mode=rwc would create the file and let open succeed. Read literally, the path
  // names no existing file, so open fails.
  EXPECT_FALSE(pool.has_value());
}

TEST_F(ConnectionPoolTest, ExecuteBindsTextParametersAndCountsChanges) {
  auto pool = open_pool();
  // The embedded quote checks that values are bound rather than spliced into the SQL. The empty
  // string checks that empty binds as text, not NULL.
  const std::vector<std::string> params = {"a'b", ""};
  auto inserted = pool->execute("INSERT INTO t (v) VALUES (?), (?)", params);
  ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
  EXPECT_EQ(inserted->changes, 2);
  auto rows = raw_sql(file_, "SELECT v, typeof(v) FROM t ORDER BY v");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (testing::Row{"", "text"}));
  EXPECT_EQ(rows[1], (testing::Row{"a'b", "text"}));
}

TEST_F(ConnectionPoolTest, ExecuteReportsSqliteMessages) {
  auto pool = open_pool();
  const std::vector<std::string> one = {"x"};
  // Row x makes the first case hit the primary key; every case binds the same single parameter.
  ASSERT_TRUE(pool->execute("INSERT INTO t (v) VALUES (?)", one).has_value());
  struct Case {
    std::string sql;
    std::string message;
    int code;
    int extended_code;
  } cases[] = {
      {"INSERT INTO t (v) VALUES (?)", "UNIQUE constraint failed: t.v", SQLITE_CONSTRAINT,
       SQLITE_CONSTRAINT_PRIMARYKEY},
      {"INSERT INTO nowhere (v) VALUES (?)", "no such table: nowhere", SQLITE_ERROR, SQLITE_ERROR},
      {"INSERT INTO t (v) VALUES (?, ?)", "2 values for 1 columns", SQLITE_ERROR, SQLITE_ERROR},
  };
  // Each error must carry SQLite's message plus both the primary and the extended result code; for
  // plain errors the two codes are equal.
  for (const auto& c : cases) {
    auto result = pool->execute(c.sql, one);
    ASSERT_FALSE(result.has_value()) << c.sql;
    EXPECT_EQ(result.error().message, c.message) << c.sql;
    EXPECT_EQ(result.error().code, c.code) << c.sql;
    EXPECT_EQ(result.error().extended_code, c.extended_code) << c.sql;
  }
}

TEST_F(ConnectionPoolTest, ReusesAnIdleConnectionInsteadOfOpeningAnother) {
  auto pool = open_pool();
  // Each connection goes back when it leaves scope at the end of the iteration, so the next
  // acquire finds it idle.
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

  // With both connections held, the third call waits out the full 100 ms, and the message reports
  // that limit in milliseconds.
  auto third = pool->acquire();
  ASSERT_FALSE(third.has_value());
  EXPECT_EQ(third.error(), "timed out after 100 ms waiting for a free database connection");
}

TEST_F(ConnectionPoolTest, AWaiterGetsTheConnectionThatIsGivenBack) {
  auto pool = open_pool({.max_connections = 1, .acquire_timeout = 10s});
  auto held = pool->acquire();
  ASSERT_TRUE(held.has_value());
  // The waiter blocks in acquire because the only connection is held; the 20 ms sleep lets it
  // start waiting before the release.
  auto waiter = std::async(std::launch::async, [&] { return pool->acquire().has_value(); });
  std::this_thread::sleep_for(20ms);
  { auto released = std::move(*held); }
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(pool->open_connections(), 1u);
}

TEST_F(ConnectionPoolTest, EveryWaiterIsWokenInTurn) {
  // One connection among six callers: each return must wake a waiter, or
  // one of them sleeps until its timeout and fails.
  auto pool = open_pool({.max_connections = 1, .acquire_timeout = 20s});
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      // Six threads of 30 rounds make 180 acquires on one connection, each released at the end of
      // its iteration before yielding.
      for (int i = 0; i < 30; ++i) {
        auto connection = pool->acquire();
        if (!connection) ++failures;
        std::this_thread::yield();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(pool->open_connections(), 1u);
}

TEST_F(ConnectionPoolTest, ReturningAConnectionWakesNoOtherThread) {
  auto pool = open_pool();
  { auto warm = pool->acquire(); }
  std::this_thread::sleep_for(20ms);
  // Counts the voluntary context switches of every thread but this one. A return that woke a
  // sleeping thread would add about one per loop, 50 in all, well above the limit of 10.
  const long before = ::velloran::testing::voluntary_switches_of_other_threads();
  for (int i = 0; i < 50; ++i) {
    auto connection = pool->acquire();
    ASSERT_TRUE(connection.has_value());
    // Time for a woken thread to run and sleep again, as between commands.
    std::this_thread::sleep_for(1ms);
  }
  // The reaper sleeps on until the idle timeout; a few switches are left
  // for whatever else the system does to a sleeping thread.
  EXPECT_LT(::velloran::testing::voluntary_switches_of_other_threads() - before, 10);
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
    // eventually allows five seconds for the 30 ms limit to pass and for the pool to close its
    // connection.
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
    // close runs on another thread because it blocks while held is still lent out; closed records
    // the moment it returns.
    pool->close();
    closed = true;
  });
  // 30 ms gives close time to return early if it did not wait.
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

TEST_F(ConnectionPoolTest, SortsTooLargeForMemorySpillIntoTheFilesFolder) {
  // Four rows of 1.2 MB each: more than SQLite sorts in memory by default.
  raw_sql(file_,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4) "
          "INSERT INTO t (v) SELECT i || hex(zeroblob(600000)) FROM n");
  auto pool = open_pool();
  auto connection = pool->acquire();
  ASSERT_TRUE(connection.has_value());
  // lower() keeps the primary key's index out of the ordering.
  auto sorted = detail::Statement::prepare(connection->handle(), "SELECT v FROM t ORDER BY lower(v)");
  ASSERT_TRUE(sorted.has_value());
  // An ORDER BY must sort every row before yielding the first, so the temporary files are open
  // once the first step returns.
  ASSERT_EQ(sorted->step(), true);

  const std::string folder = folder_.path().string() + "/";
  std::vector<std::string> in_folder;
  std::vector<std::string> elsewhere;
  // Names ending in " (deleted)" are taken as unlinked temporary files. They are split into those
  // under the test folder and those elsewhere that carry SQLite's usual etilqs_ temp-name prefix.
  for (const auto& name : testing::open_file_names()) {
    if (!name.ends_with(" (deleted)")) continue;
    if (name.starts_with(folder)) {
      in_folder.push_back(name);
    } else if (name.find("etilqs_") != std::string::npos) {
      elsewhere.push_back(name);
    }
  }
  EXPECT_FALSE(in_folder.empty());
  // Comparing against an empty vector prints any stray names when the check fails.
  EXPECT_EQ(elsewhere, std::vector<std::string>{});
}

// A file whose syncs are left to its owner goes through every other file
// operation as any file does: the same statements leave the same bytes, its
// journal takes a rollback back, its locks hold off another connection, and
// its sorts spill into the file's folder.
TEST_F(ConnectionPoolTest, FilesWhoseSyncsAreLeftToTheirOwnerWorkAsAnyOther) {
  // The same script runs on both pools: a rolled-back insert, a committed insert, and about 4.8 MB
  // inserted into big, enough to make later sorts spill.
  const std::string script[] = {
      "CREATE TABLE big (v TEXT)",
      "BEGIN",
      "INSERT INTO t (v) VALUES ('gone')",
      "ROLLBACK",
      "BEGIN",
      "INSERT INTO t (v) VALUES ('kept')",
      "INSERT INTO big (v) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4) "
      "SELECT i || hex(zeroblob(600000)) FROM n",
      "COMMIT",
  };
  const auto synced_file = folder_.file("synced.db");
  raw_sql(synced_file, "CREATE TABLE t (v TEXT PRIMARY KEY);");
  // synced keeps the pool's default syncs, while owner_synced opens file_ with FileSyncs::ByOwner;
  // each statement runs on both before the next one.
  auto synced = ConnectionPool::open(synced_file.string());
  ASSERT_TRUE(synced.has_value()) << synced.error();
  auto owner_synced = open_pool({.syncs = detail::FileSyncs::ByOwner});
  for (const auto& sql : script) {
    ASSERT_TRUE((*synced)->execute(sql, {}).has_value()) << sql;
    ASSERT_TRUE(owner_synced->execute(sql, {}).has_value()) << sql;
  }
  (*synced)->close();
  // Only 'kept' may remain, which shows that the journal undid the rolled-back insert.
  EXPECT_EQ(raw_sql(file_, "SELECT v FROM t"), (std::vector<testing::Row>{{"kept"}}));
  std::ifstream a(file_, std::ios::binary);
  std::ifstream b(synced_file, std::ios::binary);
  // Equal bytes show that the ByOwner file ended in exactly the same state as the other file.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
            std::string(std::istreambuf_iterator<char>(b), {}));

  auto writer = owner_synced->acquire();
  ASSERT_TRUE(writer.has_value());
  // BEGIN IMMEDIATE takes the write lock at once, so the plain connection opened next meets
  // SQLITE_BUSY. It has no busy timeout, so it fails without waiting.
  auto begin = detail::Statement::prepare(writer->handle(), "BEGIN IMMEDIATE");
  ASSERT_TRUE(begin.has_value() && begin->step().has_value());
  sqlite3* other = nullptr;
  // SQLITE_OPEN_READWRITE without SQLITE_OPEN_CREATE, so this open fails instead of making a new
  // file.
  ASSERT_EQ(sqlite3_open_v2(file_.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "INSERT INTO t (v) VALUES ('blocked')", nullptr, nullptr, nullptr),
            SQLITE_BUSY);
  sqlite3_close(other);
  auto rollback = detail::Statement::prepare(writer->handle(), "ROLLBACK");
  ASSERT_TRUE(rollback.has_value() && rollback->step().has_value());

  // big has no index and lower() forces a sort, so its roughly 4.8 MB should spill into folder_ as
  // in the previous test.
  auto sorted = detail::Statement::prepare(writer->handle(), "SELECT v FROM big ORDER BY lower(v)");
  ASSERT_TRUE(sorted.has_value());
  ASSERT_EQ(sorted->step(), true);
  const std::string folder = folder_.path().string() + "/";
  bool spilled_here = false;
  for (const auto& name : testing::open_file_names()) {
    spilled_here = spilled_here || (name.starts_with(folder) && name.ends_with(" (deleted)"));
  }
  EXPECT_TRUE(spilled_here);
}

// The names of SQLite's registered VFSs, the default first.
std::vector<std::string> registered_vfs_names() {
  std::vector<std::string> names;
  // sqlite3_vfs_find(nullptr) returns the default VFS, and pNext walks the rest of the registered
  // list.
  for (sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr); vfs != nullptr; vfs = vfs->pNext)
    names.push_back(vfs->zName);
  return names;
}

TEST_F(ConnectionPoolTest, APoolLeavesSqlitesVfsListAsItFoundIt) {
  const auto before = registered_vfs_names();
  {
    auto pool = open_pool();
    // A live pool adds exactly one VFS and leaves the default in place; dropping the pool must
    // remove it again.
    EXPECT_EQ(registered_vfs_names().size(), before.size() + 1);
    EXPECT_EQ(registered_vfs_names().front(), before.front()) << "the default must stay the default";
  }
  EXPECT_EQ(registered_vfs_names(), before);
}

TEST_F(ConnectionPoolTest, AStatementComesBackResetWithNoBindings) {
  raw_sql(file_, "INSERT INTO t (v) VALUES ('a'), ('b')");
  constexpr std::string_view kFrom = "SELECT v FROM t WHERE v >= ? ORDER BY v";
  auto pool = open_pool();
  auto connection = pool->acquire();
  ASSERT_TRUE(connection.has_value());
  // next renders one step as a string: the row's first column, <done> when rows run out, or the
  // error message in angle brackets.
  auto next = [](detail::Statement& statement) -> std::string {
    auto row = statement.step();
    if (!row) return "<" + row.error().message + ">";
    return *row ? std::string(statement.text(0).value()) : "<done>";
  };
  {
    // statement hands out a prepared Statement for the SQL text. When it is destroyed, it comes
    // back reset with its bindings cleared, as the later calls check.
    auto first = connection->statement(kFrom);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->bind_text(1, "a").has_value());
    EXPECT_EQ(next(*first), "a");
    // The same text while the first is out runs on its own.
    auto second = connection->statement(kFrom);
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(second->bind_text(1, "b").has_value());
    EXPECT_EQ(next(*second), "b");
    // first, bound to a, steps on to b independently of second.
    EXPECT_EQ(next(*first), "b");
  }
  // Both were left half read: neither holds a lock that keeps a writer out.
  raw_sql(file_, "INSERT INTO t (v) VALUES ('c')");

  auto again = connection->statement(kFrom);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(next(*again), "<done>") << "an unbound parameter is NULL, which matches nothing";
  auto from_start = connection->statement("SELECT v FROM t ORDER BY v");
  ASSERT_TRUE(from_start.has_value());
  EXPECT_EQ(next(*from_start), "a");
}

TEST_F(ConnectionPoolTest, ConcurrentCallersNeverExceedTheLimit) {
  auto pool = open_pool({.max_connections = 3});
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value, so each thread inserts its own keys t-0 to t-9 and no insert meets a
    // unique conflict.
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
  // 8 threads × 10 inserts make 80 rows, counted here through a separate raw connection.
  EXPECT_EQ(raw_sql(file_, "SELECT COUNT(*) FROM t")[0][0], "80");
}

}  // namespace
}  // namespace velloran::database
