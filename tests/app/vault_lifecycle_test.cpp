/*
 * Tests creating, unlocking and destroying a vault through initialize_vault and
 * self_destruct_vault, against real vault files under a temporary data home. Helpers reach past
 * the commands: RawVault runs SQL straight on the file, add_note seals an item with the database
 * layer, and slots_filled and open_pool look into the database and crypto slots of AppState. Child
 * processes kill a creation midway or hold the file open in write-ahead mode. The cases cover
 * password checks and the verifier upgrade, things in the vault's place (garbage, folders, links,
 * leftover logs and scratch files), the order in which the two slots are taken and released, what
 * self-destruct removes and in what order, and an unlock racing a self-destruct.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/vault_file.h"
#include "app_test_support.h"
#include "backup_test_files.h"
#include "crypto/base64.h"
#include "crypto/crypto_manager.h"
#include "crypto/key_derivation.h"
#include "crypto/password_verifier.h"
#include "database/database.h"
#include "support/raw_sql.h"

namespace velloran::app::testing {
namespace {

namespace fs = std::filesystem;

// The reply texts that is_success compares against. kDestroyed is also the answer when there was
// no vault to destroy.
constexpr const char* kCreated = "Vault created successfully";
constexpr const char* kUnlocked = "Vault unlocked successfully";
constexpr const char* kDestroyed = "Vault has been self-destructed. Please restart the application.";

nlohmann::json password_args(const std::string& password) { return {{"masterPassword", password}}; }

// Arguments for one plain note that create_note accepts.
const nlohmann::json kNoteArgs = {{"title", "t"}, {"content", "c"}, {"isMarkdown", false}};

// Runs statements straight on the vault file, as a damaged or older vault
// would have been written.
class RawVault {
 public:
  // The file is opened read-write without the create flag, so a missing vault fails here instead
  // of becoming an empty database. The busy timeout lets a statement wait up to five seconds for a
  // lock held by the app.
  explicit RawVault(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  RawVault(const RawVault&) = delete;
  RawVault& operator=(const RawVault&) = delete;
  ~RawVault() { sqlite3_close(db_); }

  // Binds at most one text parameter, to the first placeholder. SQLITE_TRANSIENT makes SQLite copy
  // the text. Only SQLITE_DONE passes, so a statement that yields rows fails the expectation.
  void exec(const std::string& sql, const std::optional<std::string>& parameter = std::nullopt) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
    if (parameter) sqlite3_bind_text(statement, 1, parameter->c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
  }

  // Returns the stored password_hash value, or nullopt when vault_metadata has no such row.
  std::optional<std::string> verifier() {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, "SELECT value FROM vault_metadata WHERE key = 'password_hash'", -1, &statement,
                       nullptr);
    std::optional<std::string> value;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Whether both slots hold values; only call while no command runs.
std::pair<bool, bool> slots_filled(AppState& state) {
  // try_lock, not lock, so a slot still held by a running command is reported as a failure instead
  // of blocking the test.
  auto database_guard = state.database.mutex.try_lock();
  auto crypto_guard = state.crypto_manager.mutex.try_lock();
  EXPECT_TRUE(database_guard.owns_lock() && crypto_guard.owns_lock()) << "a slot is still held";
  return {state.database.value.has_value(), state.crypto_manager.value.has_value()};
}

// Polls until the condition holds or ten seconds pass.
template <typename Condition>
bool eventually(Condition condition) {
  // The check after the loop gives the condition one last try, so one that comes true right at the
  // deadline still passes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// A successful try_lock shows the slot free, and the guard releases it again at once.
bool slot_busy(AsyncMutex& mutex) { return !mutex.try_lock().owns_lock(); }

// The address of the open Database's pool tells which Database is installed, so a test can tell a
// fresh install from the one before. nullptr means the slot is empty.
const database::ConnectionPool* open_pool(AppState& state) {
  auto guard = state.database.mutex.try_lock();
  return state.database.value ? &state.database.value->connections() : nullptr;
}

// Adds one note sealed under `password`, the way the item commands store it.
void add_note(const fs::path& vault, const std::string& password) {
  // Writes through its own connection and CryptoManager, outside the app, so the vault gains an
  // item sealed under a password that no verifier records.
  auto database = database::Database::open("sqlite:" + vault.string());
  ASSERT_TRUE(database.has_value()) << database.error().display();
  auto manager = crypto::CryptoManager::create(password);
  ASSERT_TRUE(manager.has_value());
  database->set_crypto(*manager);
  auto item = database->create_item("note", records::ItemType::Note, records::NoteData{"secret text", false});
  ASSERT_TRUE(item.has_value()) << item.error().display();
}

TEST(InitializeVault, CreatesThenUnlocksAndRejectsAnotherPassword) {
  TempDataHome home;
  {
    Harness app;
    // Before any command, both slots are empty.
    EXPECT_EQ(slots_filled(app.state()), std::make_pair(false, false));
    EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("correct horse")), kCreated));
    EXPECT_TRUE(fs::is_regular_file(home.vault_file()));
    EXPECT_EQ(RawVault(home.vault_file()).verifier(), crypto::password_verifier("correct horse"));
    // The new vault file is readable and writable by its owner alone.
    EXPECT_EQ(fs::status(home.vault_file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(slots_filled(app.state()), std::make_pair(true, true));
    EXPECT_TRUE(is_success(app.call("check_vault_exists"), true));

    // The pool addresses before and after a second unlock tell whether a new Database was
    // installed.
    const auto* first_pool = open_pool(app.state());
    EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("correct horse")), kUnlocked));
    const auto* second_pool = open_pool(app.state());
    EXPECT_NE(second_pool, first_pool) << "a second unlock must install a fresh Database";

    EXPECT_TRUE(
        is_failure(app.call("initialize_vault", password_args("wrong horse")), "Invalid master password"));
    // A failed unlock must leave the Database from the previous unlock in place.
    EXPECT_EQ(open_pool(app.state()), second_pool) << "a failed unlock replaced the open vault";
    EXPECT_EQ(slots_filled(app.state()), std::make_pair(true, true));
  }
  // A new Harness in the same data home acts as a restart. The empty password is wrong for this
  // vault and leaves both slots empty.
  Harness restarted;
  EXPECT_TRUE(is_failure(restarted.call("initialize_vault", password_args("")), "Invalid master password"));
  EXPECT_EQ(slots_filled(restarted.state()), std::make_pair(false, false));
  EXPECT_TRUE(is_success(restarted.call("initialize_vault", password_args("correct horse")), kUnlocked));
}

TEST(InitializeVault, AcceptsTheEmptyPasswordOnBothPaths) {
  TempDataHome home;
  Harness app;
  // The empty password is an ordinary password for both creating and unlocking.
  EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("")), kCreated));
  EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("")), kUnlocked));
}

TEST(InitializeVault, UpgradesAnOldFormVerifier) {
  TempDataHome home;
  {
    Harness app;
    ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("old vault")), kCreated));
  }
  // The old form stores the base64 of the derived key itself. A wrong password must leave it as it
  // is. The right one rewrites it to the current verifier, and the second unlock shows that the
  // new form opens.
  const auto key = crypto::derive_key("old vault");
  const std::string old_form = crypto::base64_encode(key.bytes());
  RawVault(home.vault_file())
      .exec("UPDATE vault_metadata SET value = ? WHERE key = 'password_hash'", old_form);

  Harness app;
  EXPECT_TRUE(is_failure(app.call("initialize_vault", password_args("other")), "Invalid master password"));
  EXPECT_EQ(RawVault(home.vault_file()).verifier(), old_form) << "a rejected password rewrote the verifier";
  EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("old vault")), kUnlocked));
  EXPECT_EQ(RawVault(home.vault_file()).verifier(), crypto::password_verifier("old vault"));
  EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("old vault")), kUnlocked));
}

TEST(InitializeVault, OpensAFileWithoutVerifierOnlyThroughItsItems) {
  TempDataHome home;
  {
    Harness app;
    ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("item key")), kCreated));
  }
  // Removing every metadata row takes the verifier with it.
  RawVault(home.vault_file()).exec("DELETE FROM vault_metadata");

  Harness app;
  // No verifier and no items: nothing can prove a password, so none opens.
  for (const char* password : {"item key", "", "anything"}) {
    EXPECT_TRUE(is_failure(app.call("initialize_vault", password_args(password)), "Invalid master password"))
        << password;
  }
  EXPECT_EQ(RawVault(home.vault_file()).verifier(), std::nullopt);

  // The note sealed under "item key" is now the only proof. A wrong password is refused and writes
  // nothing, while the right one opens the vault and stores a verifier.
  add_note(home.vault_file(), "item key");
  EXPECT_TRUE(
      is_failure(app.call("initialize_vault", password_args("not the key")), "Invalid master password"));
  EXPECT_EQ(RawVault(home.vault_file()).verifier(), std::nullopt);
  EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("item key")), kUnlocked));
  EXPECT_EQ(RawVault(home.vault_file()).verifier(), crypto::password_verifier("item key"));
}

TEST(InitializeVault, ReportsAFileTheDatabaseCannotOpenAsADatabaseError) {
  struct Case {
    const char* what;
    void (*stage)(const fs::path& vault);
  };
  // One case puts bytes that are no SQLite header at the vault path, the other puts a folder
  // there. Either may fail at connecting or at the first query.
  const Case cases[] = {
      {"garbage bytes",
       [](const fs::path& vault) { std::ofstream(vault, std::ios::binary) << std::string(4096, '\x5a'); }},
      {"a directory", [](const fs::path& vault) { fs::create_directory(vault); }},
  };
  for (const auto& c : cases) {
    TempDataHome home;
    fs::create_directories(home.data_folder());
    c.stage(home.vault_file());
    Harness app;
    const Reply reply = app.call("initialize_vault", password_args("pw"));
    EXPECT_FALSE(reply.ok) << c.what;
    // reply.json holds the reply as JSON text, so an error string starts with a quote.
    EXPECT_TRUE(reply.json.starts_with("\"Query execution failed: ") ||
                reply.json.starts_with("\"Database connection failed: "))
        << c.what << ": " << reply.json;
    EXPECT_EQ(slots_filled(app.state()), std::make_pair(false, false)) << c.what;
  }
}

// publish must fail with the create-exclusive error instead of replacing the file. The 20 bytes
// are the length of the text written here, so the other file is untouched. The scratch file is
// made owner-only and is removed when it goes out of scope unpublished.
TEST(ScratchFile, NeverReplacesAFileThatAppeared) {
  TempDataHome home;
  fs::create_directories(home.data_folder());
  std::ofstream(home.vault_file()) << "someone else's vault";
  fs::path scratch_path;
  {
    auto scratch = detail::ScratchFile::create(home.data_folder());
    ASSERT_TRUE(scratch.has_value()) << scratch.error();
    scratch_path = scratch->path();
    EXPECT_EQ(fs::status(scratch_path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    auto published = scratch->publish(home.vault_file(), {});
    ASSERT_FALSE(published.has_value());
    EXPECT_EQ(published.error(), "File exists (os error 17)");
  }
  EXPECT_EQ(fs::file_size(home.vault_file()), 20u);
  EXPECT_FALSE(fs::exists(scratch_path)) << "a scratch file that was not published must go";
}

// Sets the immutable flag on a folder so that nothing inside it can be
// removed, root included. Cleared again when the holder goes.
class ImmutableFolder {
 public:
  // applied_ records whether the flag was set, and the destructor clears it only then, so a folder
  // the test could not change is left alone.
  explicit ImmutableFolder(const fs::path& folder) : folder_(folder) { applied_ = set(true); }
  ImmutableFolder(const ImmutableFolder&) = delete;
  ImmutableFolder& operator=(const ImmutableFolder&) = delete;
  ~ImmutableFolder() {
    if (applied_) set(false);
  }
  [[nodiscard]] bool applied() const { return applied_; }

 private:
  // Reads the folder's flags and changes only the immutable bit, keeping the others. Returns false
  // when the folder cannot be opened or either ioctl fails; setting the bit needs the
  // CAP_LINUX_IMMUTABLE capability.
  bool set(bool on) {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }

  fs::path folder_;
  bool applied_ = false;
};

TEST(SelfDestructVault, WithoutAVaultWaitsThenLeavesTheCreatedFolder) {
  TempDataHome home;
  Harness app;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(is_success(app.call("self_destruct_vault"), kDestroyed));
  // Even with nothing to remove, the answer takes at least half a second.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  // The data folder exists and is empty afterwards.
  EXPECT_TRUE(fs::is_directory(home.data_folder()));
  EXPECT_TRUE(fs::is_empty(home.data_folder()));
  EXPECT_EQ(slots_filled(app.state()), std::make_pair(false, false));
}

TEST(SelfDestructVault, ClosesTheOpenVaultAndRemovesFileAndEmptyFolder) {
  TempDataHome home;
  Harness app;
  ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("doomed")), kCreated));
  // send returns a future, so the test can watch the slots while the command runs.
  auto destroyed = app.send("self_destruct_vault");
  // Once the command has the slot (closing the vault) or has emptied it, an
  // item command queues behind it and must find no vault.
  ASSERT_TRUE(eventually([&] {
    auto guard = app.state().database.mutex.try_lock();
    return !guard.owns_lock() || !app.state().database.value.has_value();
  }));
  auto listed = app.send("get_all_items");
  // The self-destruct is awaited first. get_all_items was sent once the slot was held or already
  // empty, so it must find no vault.
  const auto pending_item = std::make_pair(destroyed.get(), listed.get());
  EXPECT_TRUE(is_success(pending_item.first, kDestroyed));
  EXPECT_TRUE(is_failure(pending_item.second, "Database not initialized"));
  // The data folder held only the vault, so it goes with it.
  EXPECT_FALSE(fs::exists(home.data_folder()));
  EXPECT_EQ(slots_filled(app.state()), std::make_pair(false, false));
  EXPECT_TRUE(is_success(app.call("check_vault_exists"), false));
  EXPECT_TRUE(is_failure(app.call("get_vault_stats"), "Database not initialized"));
  // A new vault can then be created in a folder that no longer exists.
  EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("fresh")), kCreated));
}

TEST(SelfDestructVault, RemovesAVaultFileThatIsNotOpen) {
  TempDataHome home;
  {
    Harness app;
    ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("pw")), kCreated));
  }
  // The vault is closed, since the first Harness is gone. The extra file keeps the folder from
  // being empty.
  std::ofstream(home.data_folder() / "notes.txt") << "keep me";
  Harness app;
  EXPECT_TRUE(is_success(app.call("self_destruct_vault"), kDestroyed));
  EXPECT_FALSE(fs::exists(home.vault_file()));
  EXPECT_TRUE(fs::exists(home.data_folder() / "notes.txt")) << "other files go only with the fallback";
}

TEST(SelfDestructVault, FallsBackToRemovingTheWholeFolder) {
  TempDataHome home;
  // A folder with content at the vault path makes the file removal fail, so the whole data folder
  // goes, other.txt included.
  fs::create_directories(home.vault_file() / "inner");  // a folder in the way: removing the file fails
  std::ofstream(home.data_folder() / "other.txt") << "x";
  Harness app;
  EXPECT_TRUE(is_success(app.call("self_destruct_vault"), kDestroyed));
  EXPECT_FALSE(fs::exists(home.data_folder()));
}

TEST(SelfDestructVault, ReportsTheLastFileErrorWhenNothingCanBeRemoved) {
  TempDataHome home;
  Harness app;
  ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("stuck")), kCreated));
  // Nothing in the immutable folder can be removed. The error names the attempt count and the last
  // OS error, and both slots are emptied anyway, so the vault is closed even though its file
  // stays.
  ImmutableFolder immutable(home.data_folder());
  if (!immutable.applied()) GTEST_SKIP() << "this file system or user cannot make a folder immutable";
  EXPECT_TRUE(
      is_failure(app.call("self_destruct_vault"),
                 "Critical security failure: Unable to delete vault database after 3 attempts. Error: "
                 "Operation not permitted (os error 1)"));
  EXPECT_TRUE(fs::exists(home.vault_file()));
  EXPECT_EQ(slots_filled(app.state()), std::make_pair(false, false));
  EXPECT_TRUE(is_failure(app.call("get_all_items"), "Database not initialized"));
}

}  // namespace
}  // namespace velloran::app::testing

namespace velloran::app::testing {
namespace {

TEST(InitializeVault, DoesItsWorkOutsideTheSlotsAndTakesDatabaseBeforeCrypto) {
  TempDataHome home;
  Harness app;
  // The test holds the crypto slot before the command starts.
  auto held_crypto = app.state().crypto_manager.mutex.try_lock();
  auto reply = app.send("initialize_vault", password_args("pw"));

  // The vault is created and its verifier written while we hold a slot...
  EXPECT_TRUE(
      eventually([&] { return fs::exists(home.vault_file()) && RawVault(home.vault_file()).verifier(); }));
  // ...then the install holds the database slot while it waits for crypto.
  EXPECT_TRUE(eventually([&] { return slot_busy(app.state().database.mutex); }));
  // The reply cannot come while crypto is held. The file and verifier already exist, which shows
  // that creation ran without either slot and only the install waits.
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  held_crypto.unlock();
  EXPECT_TRUE(is_success(reply.get(), kCreated));
  EXPECT_EQ(slots_filled(app.state()), std::make_pair(true, true));
}

// While crypto is held, the database slot must be emptied and free again. The vault file must
// still exist, which shows that removal comes only after both slots are cleared.
TEST(SelfDestructVault, ReleasesTheDatabaseSlotBeforeTakingCrypto) {
  TempDataHome home;
  Harness app;
  ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("pw")), kCreated));
  auto held_crypto = app.state().crypto_manager.mutex.try_lock();
  auto reply = app.send("self_destruct_vault");

  // The database slot empties and comes free while crypto is still ours.
  EXPECT_TRUE(eventually([&] {
    auto guard = app.state().database.mutex.try_lock();
    return guard.owns_lock() && !app.state().database.value.has_value();
  }));
  EXPECT_TRUE(fs::exists(home.vault_file())) << "the file went before the slots were emptied";
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  held_crypto.unlock();
  EXPECT_TRUE(is_success(reply.get(), kDestroyed));
  EXPECT_FALSE(fs::exists(home.vault_file()));
}

}  // namespace
}  // namespace velloran::app::testing

namespace velloran::app::testing {
namespace {

// An SQLite file with a header but not a single table, as a creation stopped
// before its tables would leave it.
void write_tableless_database(const fs::path& path) {
  // Setting user_version makes SQLite write the header page, so the file is not empty yet has no
  // tables; ASSERT_GT confirms it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_GT(fs::file_size(path), 0u);
}

TEST(InitializeVault, CreatesAVaultInPlaceOfAFileWithoutTables) {
  struct Case {
    const char* what;
    // Stages the file in the way; returns where the vault should end up.
    fs::path (*stage)(const TempDataHome& home);
  };
  // Each case stages something that must count as no vault. A link must stay a link, with the new
  // vault made as a regular file where it points.
  const Case cases[] = {
      {"a zero-length file",
       [](const TempDataHome& home) {
         std::ofstream(home.vault_file()).flush();
         return home.vault_file();
       }},
      {"an empty database",
       [](const TempDataHome& home) {
         write_tableless_database(home.vault_file());
         return home.vault_file();
       }},
      {"a link to a zero-length file",
       [](const TempDataHome& home) {
         const fs::path target = home.root() / "linked.db";
         std::ofstream(target).flush();
         fs::create_symlink(target, home.vault_file());
         return target;
       }},
  };
  for (const auto& c : cases) {
    TempDataHome home;
    fs::create_directories(home.data_folder());
    const fs::path vault = c.stage(home);
    Harness app;
    EXPECT_TRUE(is_success(app.call("check_vault_exists"), false)) << c.what;
    EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("fresh start")), kCreated)) << c.what;
    // symlink_status does not follow links, so this checks the vault file itself and not a link to
    // it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(vault))) << c.what;
    EXPECT_EQ(RawVault(vault).verifier(), crypto::password_verifier("fresh start")) << c.what;
    EXPECT_TRUE(is_success(app.call("check_vault_exists"), true)) << c.what;
    EXPECT_TRUE(app.call("create_note", kNoteArgs).ok) << c.what;
    EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("fresh start")), kUnlocked)) << c.what;
    // The vault name stays a link in the link case only.
    EXPECT_EQ(fs::is_symlink(home.vault_file()), vault != home.vault_file()) << c.what;
  }
}

}  // namespace
}  // namespace velloran::app::testing

// posix_spawn hands this environment to the child, so the child uses the test's data home.
extern "C" char** environ;

namespace velloran::app::testing {
namespace {

// Starts vault-ipc on a vault creation and kills it after `delay`, as a crash
// or a power cut would stop it.
void kill_creation_after(std::chrono::milliseconds delay) {
  // Standard input is a pipe. The child closes the write end, while the parent keeps it open until
  // after the kill, so the child never sees end of input first. Output goes to /dev/null.
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(VAULT_IPC_PATH), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, VAULT_IPC_PATH, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  const std::string request = R"({"cmd":"initialize_vault","args":{"masterPassword":"interrupted"}})"
                              "\n";
  // One complete request line, written at once so the child reads it whole.
  ASSERT_EQ(::write(input[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::this_thread::sleep_for(delay);
  ::kill(child, SIGKILL);
  ::close(input[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// Wherever the kill lands, the user is never locked out: either no vault is
// there and a new one can be made, or the vault is whole and opens; and the
// next opening leaves nothing of the killed creation behind.
TEST(InitializeVault, CreationKilledAtAnyPointLeavesNoVaultOrAWholeOne) {
  // Thirteen delays, from 0 to 360 ms in 30 ms steps, each with a fresh data home. When
  // check_vault_exists says true, the vault must unlock with the password; otherwise a new vault
  // must be created.
  for (int delay = 0; delay <= 360; delay += 30) {
    TempDataHome home;
    kill_creation_after(std::chrono::milliseconds(delay));
    Harness app;
    const Reply exists = app.call("check_vault_exists");
    const bool whole = exists.ok && exists.json == "true";
    EXPECT_TRUE(
        is_success(app.call("initialize_vault", password_args("interrupted")), whole ? kUnlocked : kCreated))
        << "killed after " << delay << " ms";
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(home.data_folder()))
      names.push_back(entry.path().filename());
    // Only vault.db may remain: no scratch file, journal or log from the killed run.
    EXPECT_EQ(names, std::vector<fs::path>{"vault.db"}) << "killed after " << delay << " ms";
  }
}

TEST(InitializeVault, ClearsScratchFilesLeftByAKilledCreation) {
  TempDataHome home;
  fs::create_directories(home.data_folder());
  // A file named like the scratch files creation uses, with a journal beside it.
  const fs::path left = home.data_folder() / ".velloran-new-vault-Ab12Cd";
  write_tableless_database(left);
  std::ofstream(left.string() + "-journal") << "journal";
  Harness app;
  // The leftover does not count as a vault. The creation that follows must clear both files.
  EXPECT_TRUE(is_success(app.call("check_vault_exists"), false));
  ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("pw")), kCreated));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(left.string() + "-journal"));
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(home.data_folder()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<fs::path>{"vault.db"});
}

TEST(InitializeVault, CreatesTheVaultWhereADanglingLinkPoints) {
  struct Case {
    const char* what;
    fs::path link_text;  // as written in the link
    fs::path target;     // relative to the data home
  };
  // An absolute link, a relative one resolved from the folder holding the link, and one into
  // folders that do not exist yet, which creation must make.
  const Case cases[] = {
      {"absolute", "", "elsewhere/real.db"},
      {"relative", "../elsewhere/real.db", "elsewhere/real.db"},
      {"in a folder still missing", "", "new/folder/real.db"},
  };
  for (const auto& c : cases) {
    TempDataHome home;
    fs::create_directories(home.data_folder());
    fs::create_directories(home.root() / "elsewhere");
    const fs::path target = home.root() / c.target;
    // An empty link_text means the link holds the absolute target path.
    fs::create_symlink(c.link_text.empty() ? target : c.link_text, home.vault_file());
    Harness app;
    EXPECT_TRUE(is_success(app.call("check_vault_exists"), false)) << c.what;
    EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("linked")), kCreated)) << c.what;
    EXPECT_TRUE(fs::is_symlink(home.vault_file())) << c.what;
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.what;
    EXPECT_EQ(RawVault(target).verifier(), crypto::password_verifier("linked")) << c.what;
    EXPECT_TRUE(is_success(app.call("check_vault_exists"), true)) << c.what;
    EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("linked")), kUnlocked)) << c.what;

    // Self-destruct must then remove both the link and the file it leads to.
    EXPECT_TRUE(is_success(app.call("self_destruct_vault"), kDestroyed)) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.vault_file()))) << c.what;
    EXPECT_FALSE(fs::exists(target)) << c.what;
  }
}

TEST(InitializeVault, NamesALoopOfLinksInTheWay) {
  TempDataHome home;
  fs::create_directories(home.data_folder());
  // A link that points to itself. Creation fails with the OS error for too many links, named in
  // the message.
  fs::create_symlink("vault.db", home.vault_file());
  Harness app;
  EXPECT_TRUE(is_failure(app.call("initialize_vault", password_args("pw")),
                         "Failed to create database file: Too many levels of symbolic links (os error 40)"));
}

// The folder of a new vault is made before the key is there and its file
// while it is being derived; each failure answers with its own step's text
// and leaves no vault behind.
TEST(InitializeVault, CreationStepsThatFailAnswerWithTheirOwnText) {
  {
    // The link leads through a regular file as if it were a folder, so making the vault's folder
    // fails with "File exists".
    TempDataHome home;
    fs::create_directories(home.data_folder());
    std::ofstream(home.root() / "a file").flush();
    fs::create_symlink(home.root() / "a file" / "inside" / "vault.db", home.vault_file());
    Harness app;
    EXPECT_TRUE(is_failure(app.call("initialize_vault", password_args("pw")),
                           "Failed to create directory: File exists (os error 17)"));
    EXPECT_EQ(slots_filled(app.state()), std::make_pair(false, false));
  }
  {
    // A journal name that cannot be cleared would leave the new vault a
    // journal it did not write.
    TempDataHome home;
    // A folder with content sits under the journal's name, so it cannot be cleared and creation
    // stops before any vault file remains.
    fs::create_directories(home.data_folder() / "vault.db-journal" / "inside");
    Harness app;
    EXPECT_TRUE(is_failure(app.call("initialize_vault", password_args("pw")),
                           "Failed to create database file: Is a directory (os error 21)"));
    EXPECT_EQ(slots_filled(app.state()), std::make_pair(false, false));
    EXPECT_FALSE(fs::exists(home.vault_file()));
  }
  {
    TempDataHome home;
    fs::create_directories(home.data_folder());
    // In an immutable data folder, creating the file is not permitted. Skipping here ends the
    // whole test, and this is its last block.
    ImmutableFolder immutable(home.data_folder());
    if (!immutable.applied()) GTEST_SKIP() << "this file system or user cannot make a folder immutable";
    Harness app;
    EXPECT_TRUE(is_failure(app.call("initialize_vault", password_args("pw")),
                           "Failed to create database file: Operation not permitted (os error 1)"));
    EXPECT_EQ(slots_filled(app.state()), std::make_pair(false, false));
    EXPECT_FALSE(fs::exists(home.vault_file()));
  }
}

// Makes `path` a vault file as an opening leaves it: the two tables, no rows.
void make_vault_file(const fs::path& path) {
  // Database::open is given an existing empty file. close releases the connection before the app
  // opens the file.
  std::ofstream(path).close();
  auto database = database::Database::open("sqlite:" + path.string());
  ASSERT_TRUE(database.has_value()) << database.error().display();
  database->close();
}

TEST(SelfDestructVault, RemovesWhatLinksLeadTo) {
  struct Case {
    const char* what;
    // Stages the vault; returns a name whose data must be gone afterwards.
    fs::path (*stage)(const TempDataHome& home);
  };
  // Links to a file, a relative chain of two links, a dangling link, a data folder that is itself
  // a link, and that same case with a folder at the vault path so that only the whole-folder
  // fallback removes the data.
  const Case cases[] = {
      {"vault file a link",
       [](const TempDataHome& home) {
         fs::create_directories(home.data_folder());
         fs::create_directories(home.root() / "elsewhere");
         make_vault_file(home.root() / "elsewhere" / "real.db");
         fs::create_symlink(home.root() / "elsewhere" / "real.db", home.vault_file());
         return home.root() / "elsewhere" / "real.db";
       }},
      {"vault file a relative link to a link",
       [](const TempDataHome& home) {
         fs::create_directories(home.data_folder());
         fs::create_directories(home.root() / "elsewhere");
         make_vault_file(home.root() / "elsewhere" / "real.db");
         fs::create_symlink("real.db", home.root() / "elsewhere" / "current.db");
         fs::create_symlink("../elsewhere/current.db", home.vault_file());
         return home.root() / "elsewhere" / "real.db";
       }},
      {"vault file a dangling link",
       [](const TempDataHome& home) {
         fs::create_directories(home.data_folder());
         fs::create_symlink(home.root() / "nowhere.db", home.vault_file());
         return home.vault_file();
       }},
      {"data folder a link",
       [](const TempDataHome& home) {
         fs::create_directories(home.root() / "real folder");
         fs::create_directory_symlink(home.root() / "real folder", home.data_folder());
         std::ofstream(home.vault_file()) << "vault bytes";
         return home.root() / "real folder";
       }},
      {"data folder a link, vault file in the way of removal",
       [](const TempDataHome& home) {
         fs::create_directories(home.root() / "real folder" / "vault.db" / "inner");
         fs::create_directory_symlink(home.root() / "real folder", home.data_folder());
         return home.root() / "real folder";
       }},
  };
  for (const auto& c : cases) {
    TempDataHome home;
    const fs::path data = c.stage(home);
    Harness app;
    EXPECT_TRUE(is_success(app.call("self_destruct_vault"), kDestroyed)) << c.what;
    // The data each case returns must be gone, link or not, along with the vault name itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data))) << c.what << ": the data is still there";
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.vault_file()))) << c.what;
  }
}

TEST(SelfDestructVault, ReportsALinkedVaultFileThatCannotBeRemoved) {
  TempDataHome home;
  fs::create_directories(home.data_folder());
  fs::create_directories(home.root() / "elsewhere");
  make_vault_file(home.root() / "elsewhere" / "real.db");
  fs::create_symlink(home.root() / "elsewhere" / "real.db", home.vault_file());
  // The linked file sits in an immutable folder, so its removal fails. The failure is reported and
  // the file stays.
  ImmutableFolder immutable(home.root() / "elsewhere");
  if (!immutable.applied()) GTEST_SKIP() << "this file system or user cannot make a folder immutable";
  Harness app;
  EXPECT_TRUE(
      is_failure(app.call("self_destruct_vault"),
                 "Critical security failure: Unable to delete vault database after 3 attempts. Error: "
                 "Operation not permitted (os error 1)"));
  EXPECT_TRUE(fs::exists(home.root() / "elsewhere" / "real.db"));
}

// Through a link, only this vault's own file goes: a link that leads to
// anything else is removed as a link, and what it leads to stays as it was,
// with the files beside it. The device node is made here, never the system's.
TEST(SelfDestructVault, RemovesOnlyTheLinkToWhatIsNoVault) {
  struct Case {
    const char* what;
    // Makes the thing at `target`; false where this user may not.
    bool (*make)(const fs::path& target);
  };
  const Case cases[] = {
      {"a text file",
       [](const fs::path& target) {
         std::ofstream(target) << "chapter one";
         return true;
       }},
      {"another program's database",
       [](const fs::path& target) {
         sqlite3* db = nullptr;
         const bool made =
             sqlite3_open(target.c_str(), &db) == SQLITE_OK &&
             sqlite3_exec(db, "CREATE TABLE places (url TEXT)", nullptr, nullptr, nullptr) == SQLITE_OK;
         sqlite3_close(db);
         return made;
       }},
      {"an empty file",
       [](const fs::path& target) {
         std::ofstream(target).close();
         return true;
       }},
      {"a character device",
       [](const fs::path& target) { return ::mknod(target.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; }},
      {"a fifo", [](const fs::path& target) { return ::mkfifo(target.c_str(), 0600) == 0; }},
      {"a socket",
       [](const fs::path& target) {
         make_socket_file(target.string());
         return fs::is_socket(target);
       }},
      {"a folder",
       [](const fs::path& target) {
         fs::create_directory(target);
         std::ofstream(target / "inside.txt") << "kept";
         return true;
       }},
  };
  // Each thing is tried with the vault link pointing straight at it, and again through a second
  // link outside the data folder.
  for (const bool through_second_link : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (through_second_link ? ", through a second link" : ""));
      TempDataHome home;
      fs::create_directories(home.data_folder());
      const fs::path elsewhere = home.root() / "elsewhere";
      fs::create_directories(elsewhere);
      const fs::path target = elsewhere / "thesis";
      // Making a device node or a socket may be refused to this user. The case is then reported
      // and skipped.
      if (!c.make(target)) {
        std::cout << "skipped " << c.what << ": this user cannot make one\n";
        continue;
      }
      // A "-journal" file beside the target checks that files named after something other than a
      // vault are left alone.
      const fs::path beside = target.string() + "-journal";
      std::ofstream(beside) << "kept too";
      const fs::path second_link = elsewhere / "current";
      if (through_second_link) fs::create_symlink(target, second_link);
      fs::create_symlink(through_second_link ? second_link : target, home.vault_file());
      // Inode, mode and size are compared afterwards, so a replacement or a truncation of the
      // target would show.
      struct stat before {};
      ASSERT_EQ(::lstat(target.c_str(), &before), 0);

      Harness app;
      EXPECT_TRUE(is_success(app.call("self_destruct_vault"), kDestroyed));
      EXPECT_FALSE(fs::exists(fs::symlink_status(home.vault_file()))) << "the link must go";
      struct stat after {};
      if (::lstat(target.c_str(), &after) != 0) {
        ADD_FAILURE() << "what the link leads to is gone";
        continue;
      }
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_TRUE(fs::exists(beside)) << "a file beside it is gone";
      if (fs::is_directory(target)) {
        EXPECT_TRUE(fs::exists(target / "inside.txt"));
      }
      if (through_second_link) {
        EXPECT_TRUE(fs::is_symlink(second_link)) << "a link outside the folder is gone";
      }
    }
  }
}

// A child process that holds the vault open in write-ahead mode, its last
// write still in the log, until it is let go.
class VaultHolder {
 public:
  // The child switches the vault to write-ahead mode and turns off automatic checkpoints, so its
  // insert stays in the -wal file. It sends one byte when ready, then blocks reading the release
  // pipe until the parent closes the write end. The constructor waits for that byte, so the log
  // exists once it returns.
  explicit VaultHolder(const fs::path& vault) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      sqlite3* db = nullptr;
      sqlite3_open(vault.c_str(), &db);
      sqlite3_exec(db,
                   "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                   "INSERT INTO vault_metadata (key, value) VALUES ('held', 'yes');",
                   nullptr, nullptr, nullptr);
      char byte = 1;
      (void)!::write(ready[1], &byte, 1);
      (void)!::read(release[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    // Closing this write end is the signal that lets the child exit.
    release_ = release[1];
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
  }
  VaultHolder(const VaultHolder&) = delete;
  VaultHolder& operator=(const VaultHolder&) = delete;
  ~VaultHolder() { let_go(); }

  // std::exchange resets each handle, so a later call, such as the one from the destructor, does
  // nothing.
  void let_go() {
    if (release_ >= 0) ::close(std::exchange(release_, -1));
    if (pid_ > 0) ::waitpid(std::exchange(pid_, -1), nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

// The journal and the write-ahead files hold titles and envelopes as the
// vault file does: success means none of them is left.
TEST(SelfDestructVault, RemovesTheJournalAndWriteAheadFilesBesideTheVault) {
  const char* const kCompanions[] = {"vault.db-journal", "vault.db-wal", "vault.db-shm"};
  struct Case {
    const char* what;
    bool vault_file;
    bool held_elsewhere;
  };
  const Case cases[] = {
      {"the first command, a killed process's files beside the vault", true, false},
      {"only the files beside a vault already gone", false, false},
      {"another process holds the vault in write-ahead mode", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataHome home;
    {
      // A vault holding one note is made, then closed by letting the Harness go.
      Harness app;
      ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("pw")), kCreated));
      ASSERT_TRUE(app.call("create_note", kNoteArgs).ok);
    }
    std::optional<VaultHolder> holder;
    if (c.held_elsewhere) {
      holder.emplace(home.vault_file());
      ASSERT_TRUE(fs::exists(home.data_folder() / "vault.db-wal"));
    }
    // Each companion that does not exist yet is written with some text, so every one of them must
    // be removed.
    for (const char* name : kCompanions) {
      if (!fs::exists(home.data_folder() / name)) std::ofstream(home.data_folder() / name) << "titles";
    }
    // The second case leaves only the companions, without a vault file.
    if (!c.vault_file) fs::remove(home.vault_file());

    Harness app;
    EXPECT_TRUE(is_success(app.call("self_destruct_vault"), kDestroyed));
    // The holder lets go only after the answer, so the files must have been removed while another
    // process still had them open.
    if (holder) holder->let_go();
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.vault_file())));
    for (const char* name : kCompanions) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(home.data_folder() / name))) << name;
    }
  }
}

// A self-destruct killed between two of its unlinks must never leave a
// journal or log without the vault file beside it: the next vault would take
// it in. The kernel reports the removals in the order they happened.
TEST(SelfDestructVault, RemovesTheJournalAndLogsBeforeTheVaultFile) {
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "vault file a link" : "vault file in the data folder");
    TempDataHome home;
    fs::create_directories(home.data_folder());
    const fs::path elsewhere = home.root() / "elsewhere";
    const fs::path vault = through_link ? elsewhere / "real.db" : home.vault_file();
    if (through_link) {
      fs::create_directories(elsewhere);
      fs::create_symlink(vault, home.vault_file());
    }
    {
      Harness app;
      ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("pw")), kCreated));
    }
    std::vector<fs::path> companions;
    // Companions are made beside both the real file and the link's name. In the unlinked case both
    // bases are the same path.
    for (const fs::path& base : {vault, home.vault_file()}) {
      for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        companions.push_back(base.string() + suffix);
        std::ofstream(companions.back()) << "titles";
      }
    }

    // A non-blocking inotify instance watches deletions in both folders. It is read only after the
    // command, and the read loop ends when no events remain.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    std::map<int, fs::path> folders;
    for (const fs::path& folder : {home.data_folder(), elsewhere}) {
      // Without a link, the elsewhere folder is never made and is not watched.
      if (!fs::exists(folder)) continue;
      const int id = ::inotify_add_watch(watch, folder.c_str(), IN_DELETE);
      ASSERT_GE(id, 0);
      folders[id] = folder;
    }
    {
      Harness app;
      EXPECT_TRUE(is_success(app.call("self_destruct_vault"), kDestroyed));
    }
    std::vector<fs::path> removed;
    // Each event is a fixed header followed by len bytes of name, so the loop steps from one event
    // to the next by that sum.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Only events that name an entry inside a watched folder have a name.
        if (event->len > 0) removed.push_back(folders[event->wd] / event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ::close(watch);

    // A name never removed gets the position removed.size(), so a companion that was not removed
    // fails the comparison below.
    const auto position = [&](const fs::path& name) {
      return std::find(removed.begin(), removed.end(), name) - removed.begin();
    };
    ASSERT_LT(position(vault), static_cast<std::ptrdiff_t>(removed.size()))
        << "the vault file was not removed";
    for (const fs::path& companion : companions) {
      EXPECT_LT(position(companion), position(vault)) << companion;
    }
  }
}

// A journal name that cannot be cleared is reported, but it does not keep the
// vault's data on disk.
TEST(SelfDestructVault, RemovesTheVaultFileEvenWhenAJournalNameRefusesToGo) {
  TempDataHome home;
  fs::create_directories(home.data_folder());
  const fs::path vault = home.root() / "elsewhere" / "real.db";
  fs::create_directories(vault.parent_path());
  fs::create_symlink(vault, home.vault_file());
  {
    Harness app;
    ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("pw")), kCreated));
  }
  // A folder with content under the journal's name beside the real file cannot be removed. The
  // error reports it, yet the vault file itself must be gone.
  fs::create_directories(fs::path(vault.string() + "-journal") / "inside");
  Harness app;
  EXPECT_TRUE(
      is_failure(app.call("self_destruct_vault"),
                 "Critical security failure: Unable to delete vault database after 3 attempts. Error: "
                 "Is a directory (os error 21)"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(vault)));
}

// What a vault killed in the middle of a write leaves beside its file: the
// rollback journal of a transaction that had started writing the file, or a
// write-ahead log not yet checkpointed. Then the vault file goes, as a
// removal by hand or a self-destruct killed between its unlinks leaves it.
void orphan_the_log_of(const fs::path& vault, bool write_ahead) {
  // The log is copied while the connection still holds it, because closing rolls back and deletes
  // a journal, and closing the last connection checkpoints and deletes a write-ahead log. The
  // vault and its companions are then removed, and the copy is put back under the log's name, so a
  // log sits beside no vault.
  const fs::path log = vault.string() + (write_ahead ? "-wal" : "-journal");
  const fs::path kept = vault.string() + ".kept-log";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(vault.c_str(), &db), SQLITE_OK);
  // A cache of one page spills at once, which syncs the journal with its
  // header: from then on SQLite takes it for a hot journal.
  const char* edit = write_ahead ? "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                                   "UPDATE vault_items SET title = title || ' edited';"
                                 : "PRAGMA cache_size = 1; BEGIN;"
                                   "UPDATE vault_items SET title = title || ' edited';";
  ASSERT_EQ(sqlite3_exec(db, edit, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  fs::copy_file(log, kept);
  sqlite3_close_v2(db);
  fs::remove(vault);
  for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(vault.string() + suffix);
  fs::rename(kept, log);
}

// Whether any file in the folder holds the bytes.
bool folder_holds(const fs::path& folder, const std::string& bytes) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (content.find(bytes) != std::string::npos) return true;
  }
  return false;
}

// A log beside a missing vault file belongs to no vault; SQLite would take it
// for the new vault's own and replay the earlier vault's pages into it.
TEST(InitializeVault, CreatesANewVaultFreeOfAnEarlierVaultsLog) {
  struct Case {
    const char* what;
    bool write_ahead;
    bool through_link;
  };
  const Case cases[] = {
      {"rollback journal", false, false},
      {"write-ahead log", true, false},
      {"rollback journal beside the file a link leads to", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataHome home;
    fs::create_directories(home.data_folder());
    const fs::path elsewhere = home.root() / "elsewhere";
    const fs::path vault = c.through_link ? elsewhere / "real.db" : home.vault_file();
    if (c.through_link) {
      fs::create_directories(elsewhere);
      fs::create_symlink(vault, home.vault_file());
    }
    {
      Harness app;
      ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("earlier")), kCreated));
      // A hundred notes of 1000 content bytes spread over many pages, so the log holds earlier
      // pages. folder_holds searches those pages for the titles.
      for (int i = 0; i < 100; ++i) {
        const nlohmann::json note = {{"title", "earlier title " + std::to_string(i)},
                                     {"content", std::string(1000, 'c')},
                                     {"isMarkdown", false}};
        ASSERT_TRUE(app.call("create_note", note).ok);
      }
    }
    orphan_the_log_of(vault, c.write_ahead);
    {
      Harness app;
      // A log on its own does not make a vault exist.
      EXPECT_TRUE(is_success(app.call("check_vault_exists"), false));
      EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("later")), kCreated));
      // No item of the earlier vault was replayed into the new one.
      EXPECT_TRUE(is_success(app.call("get_all_items"), nlohmann::json::array()));
    }
    // The new file must be a whole database, holding this vault's verifier and no earlier title,
    // and no companion may be left.
    EXPECT_EQ(::velloran::testing::raw_sql_text(vault, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(RawVault(vault).verifier(), crypto::password_verifier("later"));
    EXPECT_FALSE(folder_holds(vault.parent_path(), "earlier title"));
    EXPECT_FALSE(folder_holds(home.data_folder(), "earlier title"));
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      EXPECT_FALSE(fs::exists(vault.string() + suffix)) << suffix;
    }
  }
}

// An unlock whose work began before a self-destruct answered must not leave
// a vault open on the deleted file. The unlock is held at its first statement
// by a lock on the file until the self-destruct has answered.
TEST(InitializeVault, RefusesToInstallAfterASelfDestructThatBeganMeanwhile) {
  TempDataHome home;
  Harness app;
  ASSERT_TRUE(is_success(app.call("initialize_vault", password_args("pw")), kCreated));
  ASSERT_TRUE(app.call("create_note", kNoteArgs).ok);

  auto blocker = std::make_unique<RawVault>(home.vault_file());
  // An exclusive transaction from a separate connection holds the unlock before it can read the
  // file.
  blocker->exec("BEGIN EXCLUSIVE");
  auto unlocked = app.send("initialize_vault", password_args("pw"));
  auto destroyed = app.send("self_destruct_vault");
  // The self-destruct must answer within four seconds without waiting for the unlock.
  ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(4)), std::future_status::ready)
      << "the self-destruct waited for the unlock";
  EXPECT_TRUE(is_success(destroyed.get(), kDestroyed));
  // Committing lets the unlock go on. It must then notice the self-destruct and refuse to install.
  blocker->exec("COMMIT");
  blocker.reset();

  EXPECT_TRUE(is_failure(unlocked.get(), "Vault was self-destructed before it could open"));
  // Both slots stay empty, so item commands still find no vault.
  EXPECT_EQ(slots_filled(app.state()), std::make_pair(false, false));
  EXPECT_TRUE(is_failure(app.call("get_all_items"), "Database not initialized"));
  EXPECT_TRUE(is_success(app.call("check_vault_exists"), false));
  EXPECT_TRUE(is_success(app.call("initialize_vault", password_args("pw")), kCreated))
      << "an opening begun after the self-destruct answered goes ahead";
}

}  // namespace
}  // namespace velloran::app::testing
