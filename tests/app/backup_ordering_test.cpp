/*
 * Checks that commands arriving while the vault's database is held wait, then run one at a time in
 * the order they arrived. An export or import therefore sees exactly the state from before the
 * commands queued after it, and reads queued behind an import see its whole result.
 * queue_behind_held_vault holds the database through the harness and sends each call with a pause
 * between them. It checks that none has finished, then releases the hold and collects the replies
 * in sending order. Each test reads the replies by index in that same order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "backup_test_files.h"
#include "records/timestamp.h"

namespace velloran::app::testing {
namespace {

using ::testing::ElementsAre;

// The same text both seals and opens each backup here, so writing and reading must use this one
// constant.
constexpr std::string_view kBackupPassword = "backup pass";

// A missing title shows up as "?" in the matcher's failure output instead of throwing from the
// lookup.
std::vector<std::string> titles_of(const json& items) {
  std::vector<std::string> titles;
  for (const auto& item : items) titles.push_back(item.value("title", "?"));
  return titles;
}

// Sends each call while the test holds the vault, pausing after each so that
// it has surely queued before the next arrives; then lets them all run.
std::vector<Reply> queue_behind_held_vault(CommandHarness& harness,
                                           std::vector<std::pair<std::string, json>> calls) {
  // Futures stay in sending order, so the reply at index i always belongs to the call at index i.
  std::vector<std::future<Reply>> pending;
  {
    // The hold lives only inside these braces; leaving them releases the database, and only then
    // can the queued calls run.
    auto held = harness.hold_database();
    for (auto& [name, args] : calls) {
      pending.push_back(harness.send(name, args));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A reply already ready at this point means that command ran without taking the vault, which
    // would make every ordering check below meaningless.
    for (auto& reply : pending) {
      EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
          << "ran without the vault";
    }
  }
  std::vector<Reply> replies;
  // get() blocks until each command has run; collecting in this order does not decide the order in
  // which they ran.
  for (auto& reply : pending) replies.push_back(reply.get());
  return replies;
}

// The note "before" exists ahead of the hold, and the export is queued first, so only that note
// may reach the backup.
TEST(BackupOrdering, CommandsQueuedBehindAnExportRunAfterItInArrivalOrder) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("before");
  const std::string path = harness.folder().file("backup.vault");
  // Three creations are interleaved with a listing and a delete of an unknown id, so each later
  // reply shows what ran before it.
  const auto replies = queue_behind_held_vault(
      harness, {{"export_vault", backup_args(path, kBackupPassword)},
                {"create_note", {{"title", "first"}, {"content", ""}, {"isMarkdown", false}}},
                {"create_note", {{"title", "second"}, {"content", ""}, {"isMarkdown", false}}},
                {"get_all_items", json::object()},
                {"delete_item", {{"id", "unknown"}}},
                {"create_note", {{"title", "third"}, {"content", ""}, {"isMarkdown", false}}}});

  ASSERT_TRUE(replies[0].ok) << replies[0].json;
  const json backup = json::parse(open_backup(path, kBackupPassword), nullptr, false);
  // The backup holds only "before": no creation queued after the export reached it.
  EXPECT_THAT(titles_of(backup["items"]), ElementsAre("before"));
  EXPECT_EQ(backup["stats"]["total_items"], 1);

  const json first = value_of(replies[1]);
  const json second = value_of(replies[2]);
  // Arrival order means the first creation's timestamp is not later than the second's; equal
  // values are allowed at clock resolution.
  const auto first_time = records::parse_rfc3339(first.value("created_at", ""));
  const auto second_time = records::parse_rfc3339(second.value("created_at", ""));
  ASSERT_TRUE(first_time && second_time);
  EXPECT_LE(*first_time, *second_time);
  const json listed = value_of(replies[3]);
  // The listing must see before, first and second: 3 items.
  EXPECT_EQ(listed.size(), 3U) << "the listing saw both earlier creations and not the later one";
  // Deleting an unknown id still answers, with the JSON null rather than a failure.
  EXPECT_EQ(replies[4].json, "null");
  // After the queue drains: before, first, second and third, so 4 items.
  EXPECT_EQ(value_of(harness.call("get_all_items")).size(), 4U);
}

TEST(BackupOrdering, ReadsQueuedBehindAnImportSeeEveryImportedItem) {
  CommandHarness harness;
  harness.open_vault();
  json items = json::array();
  // Distinct ids id-0 to id-199, all sealed under the harness's master password, into a vault that
  // starts empty.
  for (int i = 0; i < 200; ++i) items.push_back(backup_item("id-" + std::to_string(i), "item"));
  const std::string path = harness.folder().file("backup.vault");
  write_backup(path, kBackupPassword, backup_document(items).dump());

  const auto replies = queue_behind_held_vault(harness, {{"import_vault", backup_args(path, kBackupPassword)},
                                                         {"get_vault_stats", json::object()},
                                                         {"get_all_items", json::object()}});
  EXPECT_EQ(value_of(replies[0]), "Successfully imported 200 items from backup (0 skipped)");
  // The stats and the listing were queued after the import, so both must count all 200 items.
  EXPECT_EQ(value_of(replies[1])["total_items"], 200);
  EXPECT_EQ(value_of(replies[2]).size(), 200U);
}

}  // namespace
}  // namespace velloran::app::testing
