#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "backup_test_files.h"

namespace velloran::app::testing {
namespace {

using nlohmann::json;
using ::testing::EndsWith;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

constexpr std::string_view kBackupPassword = "backup pass";

// The document with its one moment of export taken out, so the rest can be
// compared byte for byte.
std::string without_export_time(const std::string& document) {
  static const std::regex moment(
      R"("exported_at": "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{3}|\.[0-9]{6}|\.[0-9]{9})?\+00:00")");
  return std::regex_replace(document, moment, R"("exported_at": "<moment>")");
}

std::string folder_listing(const TempFolder& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names += entry.path().filename().string() + " ";
  }
  return names;
}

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
  EXPECT_THAT(file, MatchesRegex(R"(\{"data":"[A-Za-z0-9+/]+=*","nonce":"[A-Za-z0-9+/]{16}"\})"));
  struct stat info {};
  ASSERT_EQ(::stat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  // Two exports of one vault differ in their nonce and their moment only.
  EXPECT_NE(read_file(second), file);
  const std::string document = open_backup(first, kBackupPassword);
  EXPECT_THAT(document, StartsWith("{\n  \"exported_at\": \""));
  EXPECT_THAT(document, EndsWith("\n  \"version\": \"1.0\"\n}"));
  EXPECT_EQ(without_export_time(open_backup(second, kBackupPassword)), without_export_time(document));
  EXPECT_THAT(open_backup(first, "another"), StartsWith("<Decryption failed: "));
}

TEST(BackupExport, EmptyVaultWithEmptyPasswordExportsEmptyItems) {
  CommandHarness harness;
  harness.open_vault();
  const std::string path = harness.folder().file("empty.vault");
  ASSERT_TRUE(harness.call("export_vault", backup_args(path, "")).ok);
  const std::string document = without_export_time(open_backup(path, ""));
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
  const Case cases[] = {
      {harness.folder().file("missing/backup.vault"), "No such file or directory (os error 2)"},
      {harness.folder().file("a folder"), "Is a directory (os error 21)"},
      {harness.folder().file("a folder/"), "Is a directory (os error 21)"},
      {harness.vault_path() + "/backup.vault", "Not a directory (os error 20)"},
      {"", "No such file or directory (os error 2)"},
      {harness.folder().file(std::string("cut\0here", 8)), "file name contained an unexpected NUL byte"},
  };
  const std::string before = folder_listing(harness.folder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of(harness.call("export_vault", backup_args(c.path, kBackupPassword))), c.error);
    EXPECT_EQ(folder_listing(harness.folder()), before);
  }
  EXPECT_TRUE(std::filesystem::is_empty(harness.folder().path() / "a folder"));
}

TEST(BackupExport, ReplacesAnExistingFileWholeAndWritesThroughALink) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("a");
  const std::string path = harness.folder().file("backup.vault");
  const std::string link = harness.folder().file("link.vault");
  write_file(path, std::string(100'000, 'x'));
  std::filesystem::create_symlink(path, link);
  for (const std::string& target : {path, link}) {
    SCOPED_TRACE(target);
    write_file(path, std::string(100'000, 'x'));
    ASSERT_TRUE(harness.call("export_vault", backup_args(target, kBackupPassword)).ok);
    EXPECT_THAT(read_file(path), StartsWith("{\"data\":\""));
    EXPECT_THAT(open_backup(path, kBackupPassword), StartsWith("{\n"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(folder_listing(harness.folder()).find(".vault."), std::string::npos) << "no temporary left";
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
  EXPECT_EQ(read_file(path), old_backup);
  EXPECT_EQ(folder_listing(harness.folder()).find(".backup.vault."), std::string::npos)
      << "no temporary left";
}

TEST(BackupExport, UnreadableRowStopsTheExportBeforeAnyFile) {
  CommandHarness harness;
  harness.open_vault();
  raw_sql(harness.vault_path(),
          "INSERT INTO vault_items VALUES ('x', 't', 'note', '{\"data\":\"AA==\",\"nonce\":\"AA==\"}', "
          "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00', '[]');");
  const std::string path = harness.folder().file("backup.vault");
  EXPECT_EQ(error_of(harness.call("export_vault", backup_args(path, kBackupPassword))),
            "Query execution failed: Unknown item_type: note");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace velloran::app::testing
