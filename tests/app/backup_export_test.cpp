/*
 * Tests export_vault from request to file: the decrypted document's exact text, the encrypted
 * envelope on disk and its mode, and the system's error texts. It checks replacement that leaves
 * either the old file or the new one, refusal of the vault file, its journal names and special
 * files, and links followed to their targets. CommandHarness drives the dispatcher in this
 * process. run_vault_ipc runs vault-ipc as a child where a test needs another user, a file-size
 * limit that kills, or a fresh start on the same data home.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "backup_test_files.h"
#include "vault_ipc_process.h"

namespace velloran::app::testing {
namespace {

using ::testing::EndsWith;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Every export in this file uses this password, and open_backup is given it to read the backup
// back.
constexpr std::string_view kBackupPassword = "backup pass";

// The document with its one moment of export taken out, so the rest can be
// compared byte for byte.
std::string without_export_time(const std::string& document) {
  // Matches the moment in whole seconds or with 3, 6 or 9 fraction digits, and only at offset
  // +00:00; any other form would stay in the text and fail the comparison.
  static const std::regex moment(
      R"("exported_at": "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{3}|\.[0-9]{6}|\.[0-9]{9})?\+00:00")");
  return std::regex_replace(document, moment, R"("exported_at": "<moment>")");
}

// The names in a folder, hidden ones included, sorted.
std::string folder_listing(const std::filesystem::path& folder) {
  // A set sorts the names, so the listing does not depend on the directory's order.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  std::string listing;
  // Each name is followed by one space, so a folder holding only backup.vault lists as
  // "backup.vault ".
  for (const auto& name : names) listing += name + " ";
  return listing;
}

std::string folder_listing(const TempFolder& folder) { return folder_listing(folder.path()); }

TEST(BackupExport, DocumentIsSortedPrettyJsonByteForByte) {
  CommandHarness harness;
  harness.open_vault();
  // One row with the quoted type, a fraction and tags; one with the bare type
  // and a tags text that is not a JSON array.
  raw_sql(harness.vault_path(),
          "INSERT INTO vault_items VALUES ('id-doc', 'Tax \"2024\"/' || char(31) || char(9) || ' ünï', "
          "'\"Document\"', '{\"data\":\"QUJD\",\"nonce\":\"AAAAAAAAAAAAAAAA\"}', "
          "'2024-05-06T07:08:09.120+00:00', '2024-05-06T09:08:09.120+02:00', '[\"a\",\"b\"]');"
          "INSERT INTO vault_items VALUES ('id-note', 'n', 'Note', '{\"data\":\"AA==\",\"nonce\":\"AA==\"}', "
          "'2024-01-02T03:04:05+00:00', '2024-01-02T03:04:05+00:00', 'not json');");
  // Only total_storage_bytes is used from here: the rows do not fix it, so the expected text
  // splices it in.
  const json stats = value_of(harness.call("get_vault_stats"));
  const std::string path = harness.folder().file("backup.vault");

  EXPECT_EQ(value_of(harness.call("export_vault", backup_args(path, kBackupPassword))),
            "Vault exported successfully to " + path);

  const std::string expected = R"({
  "exported_at": "<moment>",
  "items": [
    {
      "created_at": "2024-05-06T07:08:09.120Z",
      "encrypted_data": {
        "data": "QUJD",
        "nonce": "AAAAAAAAAAAAAAAA"
      },
      "id": "id-doc",
      "item_type": "Document",
      "tags": [
        "a",
        "b"
      ],
      "title": "Tax \"2024\"/\u001f\t ünï",
      "updated_at": "2024-05-06T07:08:09.120Z"
    },
    {
      "created_at": "2024-01-02T03:04:05Z",
      "encrypted_data": {
        "data": "AA==",
        "nonce": "AA=="
      },
      "id": "id-note",
      "item_type": "Note",
      "tags": [],
      "title": "n",
      "updated_at": "2024-01-02T03:04:05Z"
    }
  ],
  "stats": {
    "documents_count": 1,
    "last_accessed": "2024-05-06T07:08:09.120Z",
    "notes_count": 1,
    "passwords_count": 0,
    "total_items": 2,
    "total_storage_bytes": )" + stats["total_storage_bytes"].dump() +
                               R"(
  },
  "version": "1.0"
})";
  EXPECT_EQ(without_export_time(open_backup(path, kBackupPassword)), expected);
}

TEST(BackupExport, FileIsOneCompactEnvelopeThatOnlyItsOwnerCanRead) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("a");
  const std::string first = harness.folder().file("first.vault");
  const std::string second = harness.folder().file("second.vault");
  ASSERT_TRUE(harness.call("export_vault", backup_args(first, kBackupPassword)).ok);
  ASSERT_TRUE(harness.call("export_vault", backup_args(second, kBackupPassword)).ok);

  const std::string file = read_file(first);
  // The file is one line of compact JSON: base64 data, and a nonce of 16 base64 characters, which
  // is 12 bytes.
  EXPECT_THAT(file, MatchesRegex(R"(\{"data":"[A-Za-z0-9+/]+=*","nonce":"[A-Za-z0-9+/]{16}"\})"));
  struct stat info {};
  ASSERT_EQ(::stat(first.c_str(), &info), 0);
  // The permission bits must be exactly read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  // Two exports of one vault differ in their nonce and their moment only.
  EXPECT_NE(read_file(second), file);
  const std::string document = open_backup(first, kBackupPassword);
  // The text opens with exported_at and closes with version, the first and last of the sorted
  // keys.
  EXPECT_THAT(document, StartsWith("{\n  \"exported_at\": \""));
  EXPECT_THAT(document, EndsWith("\n  \"version\": \"1.0\"\n}"));
  EXPECT_EQ(without_export_time(open_backup(second, kBackupPassword)), without_export_time(document));
  // A wrong password gives open_backup's failure text rather than a document.
  EXPECT_THAT(open_backup(first, "another"), StartsWith("<Decryption failed: "));
}

TEST(BackupExport, EmptyVaultWithEmptyPasswordExportsEmptyItems) {
  CommandHarness harness;
  harness.open_vault();
  const std::string path = harness.folder().file("empty.vault");
  ASSERT_TRUE(harness.call("export_vault", backup_args(path, "")).ok);
  const std::string document = without_export_time(open_backup(path, ""));
  // With no items, last_accessed is null and every count is 0.
  EXPECT_EQ(document, R"({
  "exported_at": "<moment>",
  "items": [],
  "stats": {
    "documents_count": 0,
    "last_accessed": null,
    "notes_count": 0,
    "passwords_count": 0,
    "total_items": 0,
    "total_storage_bytes": 0
  },
  "version": "1.0"
})");
}

TEST(BackupExport, FileSystemFailuresGiveTheSystemsTextAndLeaveNothingBehind) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("a");
  std::filesystem::create_directory(harness.folder().path() / "a folder");
  struct Case {
    std::string path;
    const char* error;
  };
  // Each error is the system's text with its errno number. An empty path fails as a missing file.
  // A NUL kept inside the name (the 8-byte string) is refused with a text that carries no errno.
  const Case cases[] = {
      {harness.folder().file("missing/backup.vault"), "No such file or directory (os error 2)"},
      {harness.folder().file("a folder"), "Is a directory (os error 21)"},
      {harness.folder().file("a folder/"), "Is a directory (os error 21)"},
      {harness.vault_path() + "/backup.vault", "Not a directory (os error 20)"},
      {"", "No such file or directory (os error 2)"},
      {harness.folder().file(std::string("cut\0here", 8)), "file name contained an unexpected NUL byte"},
  };
  // Taken once: no failing case may leave a partial file or any other entry in the folder.
  const std::string before = folder_listing(harness.folder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of(harness.call("export_vault", backup_args(c.path, kBackupPassword))), c.error);
    EXPECT_EQ(folder_listing(harness.folder()), before);
  }
  // The export to the folder itself must not have written into it.
  EXPECT_TRUE(std::filesystem::is_empty(harness.folder().path() / "a folder"));
}

TEST(BackupExport, ReplacesAnExistingFileWholeAndWritesThroughALink) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("a");
  const std::string path = harness.folder().file("backup.vault");
  const std::string link = harness.folder().file("link.vault");
  // The old file is 100,000 bytes, more than the envelope, so any old bytes left behind would show
  // in the file read back.
  write_file(path, std::string(100'000, 'x'));
  std::filesystem::create_symlink(path, link);
  const std::string listing = folder_listing(harness.folder());
  for (const std::string& target : {path, link}) {
    SCOPED_TRACE(target);
    // Refilled each round, so the second round, through the link, also replaces a whole old file.
    write_file(path, std::string(100'000, 'x'));
    ASSERT_TRUE(harness.call("export_vault", backup_args(target, kBackupPassword)).ok);
    EXPECT_THAT(read_file(path), StartsWith("{\"data\":\""));
    EXPECT_THAT(open_backup(path, kBackupPassword), StartsWith("{\n"));
    // The link is not replaced by a file: the export writes to where it leads.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(folder_listing(harness.folder()), listing) << "no partial file left";
  }
}

// A file-size limit makes the write itself fail half-way, as a full disk would.
TEST(BackupExport, FailedWriteKeepsTheBackupAlreadyThere) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("a", std::string(4096, 'c'));
  const std::string path = harness.folder().file("backup.vault");
  const std::string old_backup = "the previous backup";
  write_file(path, old_backup);
  const std::string listing = folder_listing(harness.folder());

  // With SIGXFSZ ignored, a write past the limit fails with errno 27 instead of ending the test
  // process; 1024 bytes is less than an export holding a 4096-byte note.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Reply reply = harness.call("export_vault", backup_args(path, kBackupPassword));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(error_of(reply), "File too large (os error 27)");
  // The old backup must survive a write that fails half-way.
  EXPECT_EQ(read_file(path), old_backup);
  EXPECT_EQ(folder_listing(harness.folder()), listing) << "no partial file left";
}

TEST(BackupExport, UnreadableRowStopsTheExportBeforeAnyFile) {
  CommandHarness harness;
  harness.open_vault();
  raw_sql(harness.vault_path(),
          "INSERT INTO vault_items VALUES ('x', 't', 'note', '{\"data\":\"AA==\",\"nonce\":\"AA==\"}', "
          "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00', '[]');");
  const std::string path = harness.folder().file("backup.vault");
  // The lower-case type 'note' is not a known item type, so the export fails while reading the
  // rows and no file is made.
  EXPECT_EQ(error_of(harness.call("export_vault", backup_args(path, kBackupPassword))),
            "Query execution failed: Unknown item_type: note");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(BackupExport, RefusesTheOpenVaultFileByAnyNameAndLeavesItWhole) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("kept");
  const auto& folder = harness.folder();
  std::filesystem::create_directory(folder.path() / "sub");
  std::filesystem::create_symlink(harness.vault_path(), folder.file("link.vault"));
  std::filesystem::create_symlink("link.vault", folder.file("link-to-link.vault"));
  std::filesystem::create_hard_link(harness.vault_path(), folder.file("hard-link.vault"));
  const std::string vault_bytes = read_file(harness.vault_path());
  const std::string listing = folder_listing(folder);
  // The vault's path, two spellings through sub and .., a link, and a link to that link. The hard
  // link shares the vault's file under a name of its own, so a check on the spelling alone would
  // let it pass.
  for (const std::string& target : std::vector<std::string>{
           harness.vault_path(), folder.file("sub/../vault.db"), folder.file("./sub/.././vault.db"),
           folder.file("link.vault"), folder.file("link-to-link.vault"), folder.file("hard-link.vault")}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(error_of(harness.call("export_vault", backup_args(target, kBackupPassword))),
              "Cannot export onto the vault file itself");
    // The vault's bytes are compared whole after each attempt, and the listing shows no partial
    // file.
    EXPECT_TRUE(read_file(harness.vault_path()) == vault_bytes) << "the vault file changed";
    EXPECT_EQ(folder_listing(folder), listing);
  }
  // The vault still reads its data, with the one item.
  const json items = value_of(harness.call("get_all_items"));
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0]["title"], "kept");
}

// SQLite takes whatever lies at the vault's journal and write-ahead names for
// its own: it would replay a backup written there into the vault, or delete
// it at the next opening. Such a name is refused as the vault file is, by any
// spelling, whether or not the file is there.
TEST(BackupExport, RefusesTheVaultsJournalAndWriteAheadNames) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("kept");
  const auto& folder = harness.folder();
  std::filesystem::create_directory(folder.path() / "sub");
  // folder-link leads to the folder itself, so folder-link/vault.db-wal names the write-ahead file
  // by another path; link-to-journal.vault leads to the journal's name although no journal exists.
  std::filesystem::create_directory_symlink(folder.path(), folder.file("folder-link"));
  std::filesystem::create_symlink("vault.db-journal", folder.file("link-to-journal.vault"));
  const std::string vault_bytes = read_file(harness.vault_path());
  const std::string listing = folder_listing(folder);
  for (const std::string& target : std::vector<std::string>{
           folder.file("vault.db-journal"), folder.file("vault.db-wal"), folder.file("vault.db-shm"),
           folder.file("sub/../vault.db-journal"), folder.file("folder-link/vault.db-wal"),
           folder.file("link-to-journal.vault")}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(error_of(harness.call("export_vault", backup_args(target, kBackupPassword))),
              "Cannot export onto the vault file itself");
    EXPECT_TRUE(read_file(harness.vault_path()) == vault_bytes) << "the vault file changed";
    EXPECT_EQ(folder_listing(folder), listing);
  }
  // Names that merely begin with a journal name, or that have one in another folder, are ordinary
  // targets and must succeed.
  for (const char* name : {"vault.db-journal.vault", "vault.db-backup", "sub/vault.db-journal"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(harness.call("export_vault", backup_args(folder.file(name), kBackupPassword)).ok);
  }
  const json items = value_of(harness.call("get_all_items"));
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0]["title"], "kept");
}

// The kinds of file an export must not replace; a device node only where the
// tests may make one (root), standing in for the system's own.
TEST(BackupExport, RefusesDevicesPipesAndSocketsAndLeavesThemInPlace) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("a");
  const auto& folder = harness.folder();
  ASSERT_EQ(::mkfifo(folder.file("pipe.vault").c_str(), 0600), 0);
  make_socket_file(folder.file("socket.vault"));
  std::filesystem::create_symlink("pipe.vault", folder.file("link-to-pipe.vault"));
  std::vector<std::string> targets = {folder.file("pipe.vault"), folder.file("socket.vault"),
                                      folder.file("link-to-pipe.vault")};
  // The character device is added only where mknod succeeds, which needs root; elsewhere the pipe,
  // the socket and the link to the pipe are tested alone.
  if (::mknod(folder.file("null-device.vault").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    targets.push_back(folder.file("null-device.vault"));
  }
  const std::string listing = folder_listing(folder);
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    EXPECT_EQ(error_of(harness.call("export_vault", backup_args(target, kBackupPassword))),
              "Cannot export over a device, pipe or socket");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // Same inode and mode: the node was neither replaced nor changed.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(folder_listing(folder), listing);
  }
  // The link to the pipe also stays a link.
  EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link-to-pipe.vault")));
}

TEST(BackupExport, WritesWhereLinksLeadCreatingADanglingLinksTarget) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("a");
  const auto& folder = harness.folder();
  std::filesystem::create_directory(folder.path() / "sub");
  std::filesystem::create_symlink("made.vault", folder.file("dangling.vault"));
  std::filesystem::create_symlink(folder.file("sub/made-absolute.vault"), folder.file("absolute.vault"));
  std::filesystem::create_symlink("../far.vault", folder.file("sub/up.vault"));
  std::filesystem::create_symlink("sub/up.vault", folder.file("chain.vault"));
  std::filesystem::create_symlink("missing/made.vault", folder.file("lost.vault"));
  std::filesystem::create_symlink("loop-b", folder.file("loop-a"));
  std::filesystem::create_symlink("loop-a", folder.file("loop-b"));
  struct Case {
    std::string link;
    std::string made;  // empty when the export fails
    std::string error;
  };
  // chain.vault leads to sub/up.vault, whose target ../far.vault is read from sub, so the file is
  // made as far.vault in the folder. lost.vault's folder does not exist, and loop-a and loop-b
  // lead to each other.
  const Case cases[] = {
      {"dangling.vault", "made.vault", ""},
      {"absolute.vault", "sub/made-absolute.vault", ""},
      {"chain.vault", "far.vault", ""},
      {"lost.vault", "", "No such file or directory (os error 2)"},
      {"loop-a", "", "Too many levels of symbolic links (os error 40)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string link = folder.file(c.link);
    // Listed per case, since each success adds the file it made.
    const std::string listing = folder_listing(folder);
    const Reply reply = harness.call("export_vault", backup_args(link, kBackupPassword));
    // Success or failure, the link stays a link.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    if (c.made.empty()) {
      EXPECT_EQ(error_of(reply), c.error);
      EXPECT_EQ(folder_listing(folder), listing);
      continue;
    }
    EXPECT_EQ(value_of(reply), "Vault exported successfully to " + link);
    // symlink_status looks at the name itself: the target made must be a regular file, not a
    // further link.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder.file(c.made))));
    EXPECT_THAT(open_backup(link, kBackupPassword), StartsWith("{\n"));
  }
  // sub gains only made-absolute.vault beside its link up.vault.
  EXPECT_EQ(folder_listing(folder.path() / "sub"), "made-absolute.vault up.vault ");
}

// The partial file's name must not be longer than the target's, or a name the
// system allows could not be exported to.
TEST(BackupExport, TakesNamesUpToTheSystemsLimit) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("a");
  // The export must work up to 255 bytes, the longest name taken here, and again in a second round
  // over the file already there.
  for (const std::size_t length : {248, 254, 255}) {
    SCOPED_TRACE(length);
    const std::string path = harness.folder().file(std::string(length, 'b'));
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(value_of(harness.call("export_vault", backup_args(path, kBackupPassword))),
                "Vault exported successfully to " + path);
      EXPECT_THAT(open_backup(path, kBackupPassword), StartsWith("{\n"));
    }
  }
  // One byte past that fails with the system's ENAMETOOLONG text.
  EXPECT_EQ(error_of(harness.call(
                "export_vault", backup_args(harness.folder().file(std::string(256, 'b')), kBackupPassword))),
            "File name too long (os error 36)");
}

// Run as an ordinary user, since root passes every mode check.
TEST(BackupExport, WritesOnlyWhereADirectWriteCould) {
  TempFolder home;
  const auto user = ordinary_user();
  // With an ordinary user to run as but no way to run programs as that user, the test cannot run
  // and is skipped.
  if (user && !runs_programs_as(*user)) {
    GTEST_SKIP() << "no program runs as user " << *user << " here: the root folder is closed to others";
  }
  const std::filesystem::path backups = home.path() / "backups";
  const std::filesystem::path locked = home.path() / "locked";
  std::filesystem::create_directory(backups);
  std::filesystem::create_directory(locked);
  write_file((backups / "read-only.vault").string(), "old");
  write_file((locked / "inside.vault").string(), "old");
  ::chmod((backups / "read-only.vault").c_str(), 0444);
  ::chmod((locked / "inside.vault").c_str(), 0600);
  for (const auto& path :
       {home.path(), backups, locked, backups / "read-only.vault", locked / "inside.vault"}) {
    // Every path is handed to the user before locked is closed to writing, so that user owns the
    // folder but cannot add to it.
    give_to(path, user);
  }
  ::chmod(locked.c_str(), 0555);
  struct stat inside_before {};
  ASSERT_EQ(::stat((locked / "inside.vault").c_str(), &inside_before), 0);

  auto export_to = [](const std::filesystem::path& path) {
    return request("export_vault", backup_args(path.string(), kBackupPassword));
  };
  // In replies 2 to 4, the read-only file is refused. inside.vault is writable in a folder that
  // takes no new entry, so it is written in place. A new file in that folder is refused.
  const ChildRun run =
      run_vault_ipc({.data_home = home.path(), .user = user},
                    {request("initialize_vault", {{"masterPassword", kMasterPassword}}),
                     request("create_note", {{"title", "t"}, {"content", "c"}, {"isMarkdown", false}}),
                     export_to(backups / "read-only.vault"), export_to(locked / "inside.vault"),
                     export_to(locked / "new.vault")});
  ::chmod(locked.c_str(), 0755);

  EXPECT_TRUE(run.exited) << "signal " << run.signal;
  ASSERT_EQ(run.replies.size(), 5U);
  EXPECT_EQ(run.replies[2], json({{"err", "Permission denied (os error 13)"}}));
  EXPECT_EQ(read_file((backups / "read-only.vault").string()), "old");
  EXPECT_EQ(run.replies[3],
            json({{"ok", "Vault exported successfully to " + (locked / "inside.vault").string()}}));
  struct stat inside_after {};
  ASSERT_EQ(::stat((locked / "inside.vault").c_str(), &inside_after), 0);
  // The same inode shows the file was written into, not replaced by a new one.
  EXPECT_EQ(inside_after.st_ino, inside_before.st_ino) << "written in place";
  EXPECT_THAT(open_backup((locked / "inside.vault").string(), kBackupPassword), StartsWith("{\n"));
  EXPECT_EQ(run.replies[4], json({{"err", "Permission denied (os error 13)"}}));
  // No partial file was left in either folder.
  EXPECT_EQ(folder_listing(backups), "read-only.vault ");
  EXPECT_EQ(folder_listing(locked), "inside.vault ");
}

// A write past the file-size limit kills vault-ipc in the middle of the
// export, as the user's kill would; the next export to the same file must
// not leave that partial file behind, and must not remove one that a running
// export still writes.
TEST(BackupExport, PartialFileOfAKilledExportIsReplacedByTheNext) {
  TempFolder home;
  const std::filesystem::path backups = home.path() / "backups";
  std::filesystem::create_directory(backups);
  const std::string path = (backups / "backup.vault").string();
  const std::string unlock = request("initialize_vault", {{"masterPassword", kMasterPassword}});
  const std::string export_line = request("export_vault", backup_args(path, kBackupPassword));

  // The first run makes a backup holding a 64 KiB note, larger than the 32 KiB limit the second
  // run is given.
  ChildRun run = run_vault_ipc(
      {.data_home = home.path()},
      {unlock,
       request("create_note",
               {{"title", "t"}, {"content", std::string(64 * 1024, 'c')}, {"isMarkdown", false}}),
       export_line});
  ASSERT_EQ(run.replies.size(), 3U);
  ASSERT_TRUE(run.replies[2].contains("ok")) << run.replies[2];
  const std::string first_backup = read_file(path);

  run = run_vault_ipc({.data_home = home.path(), .file_size_limit = 32 * 1024}, {unlock, export_line});
  // Killed by SIGXFSZ, the second run leaves the first backup whole and one other entry, the
  // partial file, whose name begins with a dot.
  ASSERT_EQ(run.signal, SIGXFSZ) << "the export was to be killed half-way";
  EXPECT_EQ(read_file(path), first_backup);
  std::vector<std::filesystem::path> partial_files;
  for (const auto& entry : std::filesystem::directory_iterator(backups)) {
    if (entry.path() != path) partial_files.push_back(entry.path());
  }
  ASSERT_EQ(partial_files.size(), 1U) << folder_listing(backups);
  EXPECT_EQ(partial_files[0].filename().string().front(), '.');

  {
    // An export that is still writing holds its partial file locked.
    const int held = ::open(partial_files[0].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // While this lock is held, the next export must report the export in progress and leave the
    // partial file and the backup as they are.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    run = run_vault_ipc({.data_home = home.path()}, {unlock, export_line});
    ::close(held);
    ASSERT_EQ(run.replies.size(), 2U);
    EXPECT_EQ(run.replies[1], json({{"err", "Another export to this file is in progress"}}));
    EXPECT_TRUE(std::filesystem::exists(partial_files[0]));
    EXPECT_EQ(read_file(path), first_backup);
  }

  // With the lock gone, the next export removes the partial file and replaces the backup, which
  // differs by its nonce and moment.
  run = run_vault_ipc({.data_home = home.path()}, {unlock, export_line});
  ASSERT_EQ(run.replies.size(), 2U);
  EXPECT_EQ(run.replies[1], json({{"ok", "Vault exported successfully to " + path}}));
  EXPECT_EQ(folder_listing(backups), "backup.vault ");
  EXPECT_NE(read_file(path), first_backup);
  EXPECT_THAT(open_backup(path, kBackupPassword), StartsWith("{\n"));
}

// What the issue saw: the vault gone at the next start.
TEST(BackupExport, VaultFileRefusedInTheDataFolderOpensAtTheNextStart) {
  TempFolder home;
  const std::filesystem::path data_folder = home.path() / "Velloran Vault";
  // The link is made before the data folder exists and leads to where initialize_vault puts the
  // vault file.
  std::filesystem::create_symlink(data_folder / "vault.db", home.path() / "link.vault");
  const std::string unlock = request("initialize_vault", {{"masterPassword", kMasterPassword}});
  auto export_to = [](const std::filesystem::path& path) {
    return request("export_vault", backup_args(path.string(), kBackupPassword));
  };
  ChildRun run = run_vault_ipc(
      {.data_home = home.path()},
      {unlock, request("create_note", {{"title", "kept"}, {"content", "c"}, {"isMarkdown", false}}),
       export_to(data_folder / "vault.db"), export_to(data_folder / ".." / "Velloran Vault" / "vault.db"),
       export_to(home.path() / "link.vault")});
  ASSERT_EQ(run.replies.size(), 5U);
  // Replies 2 to 4 are the three spellings of the vault file: its path, a path through .., and the
  // link.
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(run.replies[i], json({{"err", "Cannot export onto the vault file itself"}})) << i;
  }

  // A fresh process must unlock the vault and find the note still there.
  run = run_vault_ipc({.data_home = home.path()}, {unlock, request("get_all_items")});
  ASSERT_EQ(run.replies.size(), 2U);
  EXPECT_TRUE(run.replies[0].contains("ok")) << run.replies[0];
  ASSERT_TRUE(run.replies[1].contains("ok")) << run.replies[1];
  ASSERT_EQ(run.replies[1]["ok"].size(), 1U);
  EXPECT_EQ(run.replies[1]["ok"][0]["title"], "kept");
}

// A backup at the journal's name would be gone at the next start. Where the vault file
// is a link, SQLite names the journal after the file the link leads to.
TEST(BackupExport, RefusesTheJournalNamesOfALinkedVaultInTheDataFolder) {
  TempFolder home;
  const std::filesystem::path data_folder = home.path() / "Velloran Vault";
  const std::filesystem::path elsewhere = home.path() / "elsewhere";
  std::filesystem::create_directories(data_folder);
  std::filesystem::create_directories(elsewhere);
  // vault.db in the data folder is a link to elsewhere/real.db, so journal names in both folders
  // are refused.
  std::filesystem::create_symlink(elsewhere / "real.db", data_folder / "vault.db");
  const std::string unlock = request("initialize_vault", {{"masterPassword", kMasterPassword}});
  const std::vector<std::filesystem::path> targets = {
      data_folder / "vault.db-journal", data_folder / "vault.db-wal", elsewhere / "real.db-journal",
      elsewhere / "real.db-wal", elsewhere / "real.db-shm"};
  std::vector<std::string> lines = {
      unlock, request("create_note", {{"title", "kept"}, {"content", "c"}, {"isMarkdown", false}})};
  for (const auto& target : targets)
    lines.push_back(request("export_vault", backup_args(target.string(), kBackupPassword)));
  ChildRun run = run_vault_ipc({.data_home = home.path()}, lines);
  ASSERT_EQ(run.replies.size(), lines.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(run.replies[i + 2], json({{"err", "Cannot export onto the vault file itself"}})) << targets[i];
    // symlink_status also sees a dangling link, so nothing at all of that name may be there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(targets[i]))) << targets[i];
  }

  run = run_vault_ipc({.data_home = home.path()}, {unlock, request("get_all_items")});
  ASSERT_EQ(run.replies.size(), 2U);
  // The unlock reply's text is checked whole here.
  EXPECT_EQ(run.replies[0], json({{"ok", "Vault unlocked successfully"}}));
  ASSERT_TRUE(run.replies[1].contains("ok")) << run.replies[1];
  ASSERT_EQ(run.replies[1]["ok"].size(), 1U);
  EXPECT_EQ(run.replies[1]["ok"][0]["title"], "kept");
}

}  // namespace
}  // namespace velloran::app::testing
