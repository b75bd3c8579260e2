/*
 * Tests where the vault's data lives. roaming_data_dir picks a base folder from XDG_DATA_HOME or
 * HOME. vault_db_path creates the app folder below that base, with private permissions, and names
 * the database file inside it. The life-cycle commands, called through Harness, report a missing
 * or blocked data folder as failures, while check_vault_exists only looks. Each case sets its
 * environment through scoped helpers before calling the code under test.
 */
#include "app/data_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app_test_support.h"

namespace velloran::app::testing {
namespace {

namespace fs = std::filesystem;
using ::velloran::testing::ScopedEnv;

TEST(RoamingDataDir, PrefersAnAbsoluteDataHomeThenFallsBackToHome) {
  struct Case {
    const char* data_home;
    const char* home;
    std::optional<fs::path> expected;
  };
  // XDG_DATA_HOME counts only when it is absolute; otherwise the base is HOME plus .local/share,
  // and only when HOME is absolute. For example, "relative/share" with "/home/ada" gives
  // /home/ada/.local/share, while a relative, empty or unset HOME gives no folder at all.
  const Case cases[] = {
      {"/data/home", "/home/ada", fs::path("/data/home")},
      {"", "/home/ada", fs::path("/home/ada/.local/share")},
      {"relative/share", "/home/ada", fs::path("/home/ada/.local/share")},
      {nullptr, "/home/ada", fs::path("/home/ada/.local/share")},
      {nullptr, "home/ada", std::nullopt},
      {nullptr, "", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    ScopedEnv home("HOME", c.home);
    // The loop's failure message names the pair of values, with a null shown as an unset variable.
    EXPECT_EQ(roaming_data_dir(), c.expected)
        << (c.data_home ? c.data_home : "(unset)") << " / " << (c.home ? c.home : "(unset)");
  }
}

TEST(VaultDbPath, CreatesTheDataFolderWithItsParentsButNotTheFile) {
  TempDataHome temp;
  // Neither a nor b exists yet, so the call must create parents as well.
  const fs::path nested = temp.root() / "a" / "b";
  ScopedEnv data_home("XDG_DATA_HOME", nested.c_str());
  auto path = vault_db_path();
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, nested / "Velloran Vault" / "vault.db");
  EXPECT_TRUE(fs::is_directory(nested / "Velloran Vault"));
  // Only the folder is made; the database file is left for the vault to create.
  EXPECT_FALSE(fs::exists(*path));
  EXPECT_TRUE(vault_db_path().has_value()) << "an existing folder must count as success";
}

// Restores the process's file mode mask when it goes.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, which the destructor puts back. Copies are deleted so the
  // restore happens exactly once.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// Masking with perms::all drops setuid, setgid and sticky bits, so only the read, write and
// execute bits are compared.
fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

TEST(VaultDbPath, CreatesMissingFoldersPrivateAndLeavesExistingOnesAlone) {
  TempDataHome temp;
  // With a zero mask, a folder made with default permissions would come out 0777. An owner_all
  // result therefore proves the code itself asked for 0700.
  ScopedUmask open_mask(0);
  const fs::path existing = temp.root() / "existing";
  fs::create_directory(existing);
  // The pre-existing folder is 0755; the test checks that it stays that way.
  fs::permissions(existing, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const fs::path missing_home = existing / "missing" / "share";
  ScopedEnv data_home("XDG_DATA_HOME", missing_home.c_str());
  ASSERT_TRUE(vault_db_path().has_value());
  // All three folders the call had to create (missing, share and Velloran Vault) must be 0700.
  for (const fs::path& made : {existing / "missing", missing_home, missing_home / "Velloran Vault"}) {
    EXPECT_EQ(mode_of(made), fs::perms::owner_all) << made;
  }
  EXPECT_EQ(mode_of(existing), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
}

TEST(VaultDbPath, ReportsAFolderThatCannotBeCreated) {
  TempDataHome temp;
  // A regular file sitting where the data folder goes makes the folder's creation fail.
  std::ofstream(temp.data_folder()) << "a file where the folder should be";
  auto path = vault_db_path();
  ASSERT_FALSE(path.has_value());
  EXPECT_TRUE(path.error().starts_with("Failed to create app data directory: ")) << path.error();
  // The error is expected to end with the OS error number in the form " (os error N)".
  EXPECT_TRUE(path.error().ends_with(")") && path.error().find(" (os error ") != std::string::npos)
      << path.error();
}

TEST(LifeCycleCommands, AnswerWithoutADataHome) {
  ScopedEnv data_home("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  Harness app;
  // With no base folder, the existence check still answers false, while the commands that need the
  // folder fail.
  EXPECT_TRUE(is_success(app.call("check_vault_exists"), false));
  EXPECT_TRUE(is_failure(app.call("initialize_vault", nlohmann::json{{"masterPassword", "pw"}}),
                         "Failed to get app data directory"));
  EXPECT_TRUE(is_failure(app.call("self_destruct_vault"), "Failed to get app data directory"));
}

TEST(LifeCycleCommands, ReportTheDataFolderTakenByAFile) {
  TempDataHome temp;
  std::ofstream(temp.data_folder()) << "x";
  Harness app;
  for (const char* command : {"initialize_vault", "self_destruct_vault"}) {
    const Reply reply = app.call(command, nlohmann::json{{"masterPassword", "pw"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.json.starts_with("\"Failed to create app data directory: "))
        << command << ": " << reply.json;
  }
  // A file blocking the folder still reads as "no vault" rather than as an error.
  EXPECT_TRUE(is_success(app.call("check_vault_exists"), false));
}

TEST(CheckVaultExists, LooksWithoutCreatingAnything) {
  TempDataHome temp;
  Harness app;
  EXPECT_TRUE(is_success(app.call("check_vault_exists"), false));
  // Looking must not create the data folder as a side effect.
  EXPECT_FALSE(fs::exists(temp.data_folder())) << "the look-up created the data folder";

  fs::create_directories(temp.data_folder());
  EXPECT_TRUE(is_success(app.call("check_vault_exists"), false));

  fs::create_symlink(temp.root() / "nowhere", temp.vault_file());
  // A link whose target is missing does not count as a vault.
  EXPECT_TRUE(is_success(app.call("check_vault_exists"), false)) << "a dangling link must not count";
  fs::remove(temp.vault_file());

  fs::create_directory(temp.vault_file());
  // Any existing entry counts, including a directory.
  EXPECT_TRUE(is_success(app.call("check_vault_exists"), true)) << "a directory counts as a vault";
  fs::remove(temp.vault_file());

  std::ofstream(temp.root() / "elsewhere.db") << "vault bytes";
  fs::create_symlink(temp.root() / "elsewhere.db", temp.vault_file());
  // A link to an existing file is followed and counts.
  EXPECT_TRUE(is_success(app.call("check_vault_exists"), true)) << "links are followed";
}

}  // namespace
}  // namespace velloran::app::testing
