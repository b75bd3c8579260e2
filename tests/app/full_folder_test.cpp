// A vault whose folder has become read-only or full still opens, lists,
// searches, counts, decrypts and exports: only writes fail. The folder is a
// small tmpfs of the test's own, the real thing on both counts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "item_command_harness.h"
#include "support/temp_folder.h"

namespace velloran::app::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "full folder password";

// A tmpfs mounted on `folder` for the holder's life.
class SmallTmpfs {
 public:
  SmallTmpfs(const fs::path& folder, const std::string& size) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0;
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  ~SmallTmpfs() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }

  [[nodiscard]] bool mounted() const { return mounted_; }

  bool make_read_only() {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
  }

  // Takes every free block with one file, then the last bytes a write
  // still finds room for.
  bool fill() {
    const fs::path filler = folder_ / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    off_t size = off_t{1} << 30;
    off_t at = 0;
    for (; size >= 4096; size /= 2) {
      while (::fallocate(fd, 0, at, size) == 0) at += size;
    }
    const std::vector<char> block(4096, 'f');
    while (::pwrite(fd, block.data(), block.size(), at) > 0) at += 4096;
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

// A document's file as the page sends it: a MiB's worth of Base64.
const std::string kFileData((1 << 20) / 3 * 4, 'Q');

// Whether the reply is the listing, said briefly: a listing is megabytes.
::testing::AssertionResult lists(const Reply& reply, const std::string& listing) {
  if (!reply.ok) return ::testing::AssertionFailure() << "failed with " << error_of(reply);
  if (json::parse(reply.json).dump() != listing) return ::testing::AssertionFailure() << "another listing";
  return ::testing::AssertionSuccess();
}

// Four documents of a MiB and a note: past what SQLite sorts in memory.
void stage_vault(Harness& app) {
  ASSERT_TRUE(is_success(app.call("initialize_vault", json{{"masterPassword", kPassword}}),
                         "Vault created successfully"));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(app.call("create_document", json{{"title", "scan " + std::to_string(i)},
                                                 {"filename", "scan.pdf"},
                                                 {"fileData", kFileData},
                                                 {"fileSize", 1 << 20},
                                                 {"mimeType", "application/pdf"},
                                                 {"notes", nullptr}})
                    .ok);
  }
  ASSERT_TRUE(
      app.call("create_note", json{{"title", "scan notes"}, {"content", "pages"}, {"isMarkdown", false}}).ok);
}

TEST(FullFolder, ReadsDecryptsAndExportsAVaultWhoseFolderIsReadOnlyOrFull) {
  struct Case {
    const char* what;
    bool read_only;
    const char* write_error;
  };
  const Case cases[] = {
      {"read-only", true, "Query execution failed: attempt to write a readonly database"},
      {"full", false, "Query execution failed: database or disk is full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataHome home;
    SmallTmpfs tmpfs(home.data_folder(), "32m");
    if (!tmpfs.mounted()) GTEST_SKIP() << "this user cannot mount a tmpfs";
    std::string listing;
    std::string document_id;
    {
      Harness app;
      stage_vault(app);
      const json before = value_of(app.call("get_all_items"));
      ASSERT_EQ(before.size(), 5u);
      listing = before.dump();
      document_id = before[1]["id"];
    }
    ASSERT_TRUE(c.read_only ? tmpfs.make_read_only() : tmpfs.fill());

    Harness app;
    EXPECT_TRUE(is_success(app.call("initialize_vault", json{{"masterPassword", kPassword}}),
                           "Vault unlocked successfully"));
    EXPECT_TRUE(lists(app.call("get_all_items"), listing));
    EXPECT_TRUE(lists(app.call("search_items", json{{"query", "scan"}}), listing));
    const json stats = value_of(app.call("get_vault_stats"));
    EXPECT_EQ(stats["total_items"], 5);
    EXPECT_EQ(stats["documents_count"], 4);
    const json document = value_of(app.call("decrypt_document_data", json{{"id", document_id}}));
    EXPECT_EQ(document["file_data"].get<std::string>().size(), kFileData.size());

    const TempFolder other_disk;
    const std::string backup = other_disk.file("rescue.vault");
    EXPECT_TRUE(is_success(app.call("export_vault", json{{"filePath", backup}, {"backupPassword", "b"}}),
                           "Vault exported successfully to " + backup));
    EXPECT_GT(fs::exists(backup) ? fs::file_size(backup) : 0, 4u << 20);

    EXPECT_EQ(
        error_of(app.call("create_note", json{{"title", "t"}, {"content", "c"}, {"isMarkdown", false}})),
        c.write_error);
  }
}

}  // namespace
}  // namespace velloran::app::testing
