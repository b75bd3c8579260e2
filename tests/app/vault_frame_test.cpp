/*
 * Checks the checks that run ahead of every item and backup command. With no vault open, whether
 * none was ever opened or it was self-destructed, each well-formed call must answer "Database not
 * initialized" and write nothing. Malformed arguments must be rejected with a message that names
 * the first bad key, even while the test holds the database slot. Floating-point sizes must be
 * reported as floating point, and keys a command does not read must be ignored. well_formed_calls
 * supplies one valid argument set per command, so only the vault state can decide the reply.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "item_command_harness.h"

namespace velloran::app::testing {
namespace {

// A command name with arguments that pass its argument checks.
struct CommandCall {
  const char* command;
  json args;
};

// One well-formed call of each item and backup command.
std::vector<CommandCall> well_formed_calls(const TempFolder& folder) {
  // The backup paths lie inside the given folder, so a test can look there afterwards for anything
  // a command wrote.
  return {
      {"create_note", {{"title", "t"}, {"content", "c"}, {"isMarkdown", false}}},
      {"create_password", {{"title", "t"}, {"username", "u"}, {"password", "p"}}},
      {"create_document",
       {{"title", "t"}, {"filename", "f"}, {"fileData", ""}, {"fileSize", 0}, {"mimeType", ""}}},
      {"decrypt_note_data", {{"id", "x"}}},
      {"decrypt_password_data", {{"id", "x"}}},
      {"decrypt_document_data", {{"id", "x"}}},
      {"get_item", {{"id", "x"}}},
      {"get_all_items", json::object()},
      {"search_items", {{"query", ""}}},
      {"delete_item", {{"id", "x"}}},
      {"get_vault_stats", json::object()},
      {"export_vault", {{"filePath", folder.file("out.vault")}, {"backupPassword", "b"}}},
      {"import_vault", {{"filePath", folder.file("in.vault")}, {"backupPassword", "b"}}},
  };
}

// in.vault exists and holds text that is no backup, so an import that read the file before
// checking the vault would answer with some other error.
TEST(VaultFrame, EveryCommandWithoutAnOpenVaultAnswersNotInitializedAndTouchesNothing) {
  CommandHarness harness;
  write_file(harness.folder().file("in.vault"), "not a backup");
  for (const auto& c : well_formed_calls(harness.folder())) {
    // All calls share one expectation, so the trace names the command that failed.
    SCOPED_TRACE(c.command);
    EXPECT_EQ(error_of(harness.call(c.command, c.args)), "Database not initialized");
  }
  // export_vault must not have created its output file.
  EXPECT_FALSE(std::filesystem::exists(harness.folder().file("out.vault")));
}

// The vault was open and held a note before self_destruct_vault, so the slots had values that the
// self-destruct had to empty.
TEST(VaultFrame, AfterSelfDestructEveryCommandAnswersNotInitialized) {
  TempDataHome home;
  TempFolder folder;
  Harness app;
  ASSERT_EQ(value_of(app.call("initialize_vault", json{{"masterPassword", kMasterPassword}})),
            "Vault created successfully");
  ASSERT_TRUE(app.call("create_note", json{{"title", "t"}, {"content", "c"}, {"isMarkdown", false}}).ok);
  ASSERT_TRUE(app.call("self_destruct_vault").ok);
  // The TempFolder only gives the backup calls their paths; nothing in it is checked.
  for (const auto& c : well_formed_calls(folder)) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(error_of(app.call(c.command, c.args)), "Database not initialized");
  }
}

// A command, its arguments and the exact error text it must answer with.
struct BadArgsCase {
  const char* command;
  json args;
  const char* error;
};

TEST(VaultFrame, FirstBadArgumentRejectsAtOnceWhileTheVaultIsBusy) {
  CommandHarness harness;
  harness.open_vault();
  // The cases cover a missing key, a wrong type, a negative or fractional value for an unsigned
  // size, null, and arguments given as an array, which reads as the first key missing. Each text
  // names the key and the first problem found.
  const BadArgsCase cases[] = {
      {"create_note",
       {{"title", "t"}, {"content", "c"}},
       "invalid args `isMarkdown` for command `create_note`: command create_note missing required key "
       "isMarkdown"},
      {"create_note",
       {{"title", "t"}, {"content", "c"}, {"isMarkdown", "true"}},
       "invalid args `isMarkdown` for command `create_note`: invalid type: string \"true\", expected a "
       "boolean"},
      // Read in order: the missing title decides, not the later bad username.
      {"create_password",
       {{"username", 5}, {"password", "p"}},
       "invalid args `title` for command `create_password`: command create_password missing required key "
       "title"},
      {"create_password",
       {{"title", "t"}, {"username", 5}, {"password", "p"}},
       "invalid args `username` for command `create_password`: invalid type: integer `5`, expected a string"},
      {"create_password",
       {{"title", "t"}, {"username", "u"}, {"password", "p"}, {"website", 1}},
       "invalid args `website` for command `create_password`: invalid type: integer `1`, expected a string"},
      {"create_document",
       {{"title", "t"}, {"filename", "f"}, {"fileData", ""}, {"fileSize", -1}, {"mimeType", ""}},
       "invalid args `fileSize` for command `create_document`: invalid value: integer `-1`, expected u64"},
      {"create_document",
       {{"title", "t"}, {"filename", "f"}, {"fileData", ""}, {"fileSize", 1.5}, {"mimeType", ""}},
       "invalid args `fileSize` for command `create_document`: invalid type: floating point `1.5`, expected "
       "u64"},
      {"create_document",
       {{"title", "t"}, {"filename", "f"}, {"fileData", ""}, {"fileSize", "12"}, {"mimeType", ""}},
       "invalid args `fileSize` for command `create_document`: invalid type: string \"12\", expected u64"},
      {"create_document",
       {{"title", "t"}, {"filename", "f"}, {"fileData", ""}, {"fileSize", 3}},
       "invalid args `mimeType` for command `create_document`: command create_document missing required key "
       "mimeType"},
      {"decrypt_note_data",
       {{"id", nullptr}},
       "invalid args `id` for command `decrypt_note_data`: invalid type: null, expected a string"},
      {"get_item", json::array({"x"}),
       "invalid args `id` for command `get_item`: command get_item missing required key id"},
      {"search_items", json::object(),
       "invalid args `query` for command `search_items`: command search_items missing required key query"},
      {"delete_item",
       {{"id", true}},
       "invalid args `id` for command `delete_item`: invalid type: boolean `true`, expected a string"},
      {"export_vault",
       {{"backupPassword", "b"}},
       "invalid args `filePath` for command `export_vault`: command export_vault missing required key "
       "filePath"},
      {"import_vault",
       {{"filePath", "/x"}, {"backupPassword", 7}},
       "invalid args `backupPassword` for command `import_vault`: invalid type: integer `7`, expected a "
       "string"},
  };
  // The database slot stays held for the whole loop, so each reply shows that argument checks
  // answer without waiting for the vault. The 30-second wait only turns a hang into a failure.
  auto busy = harness.hold_database();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto reply = harness.send(c.command, c.args);
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "waited for the vault";
    EXPECT_EQ(error_of(reply.get()), c.error);
  }
  // Once the slot is free, an empty list shows that none of the rejected creates stored an item.
  busy.unlock();
  EXPECT_EQ(value_of(harness.call("get_all_items")), json::array()) << "a rejected creation stores nothing";
}

TEST(VaultFrame, FloatingPointSizesAreRejectedAsTheirKind) {
  CommandHarness harness;
  harness.open_vault();
  // Each size is a JSON floating-point number. 1e3 has an integral value, and the last value is
  // one more than the largest u64, so neither a whole value nor an overflow may change the kind
  // reported.
  for (const json& size : {json(1e3), json(1.5), json(18446744073709551616.0)}) {
    SCOPED_TRACE(size.dump());
    const std::string error = error_of(harness.call(
        "create_document",
        {{"title", "t"}, {"filename", "f"}, {"fileData", ""}, {"fileSize", size}, {"mimeType", ""}}));
    // Only the prefix and suffix are checked, which leaves open how the number is printed between
    // the backticks.
    EXPECT_THAT(error,
                ::testing::StartsWith(
                    "invalid args `fileSize` for command `create_document`: invalid type: floating point `"));
    EXPECT_THAT(error, ::testing::EndsWith("`, expected u64"));
  }
}

TEST(VaultFrame, KeysACommandDoesNotReadAreIgnored) {
  CommandHarness harness;
  harness.open_vault();
  // get_all_items reads no keys, so even an id of the wrong type passes. create_note does not read
  // tags, so a tags key that is not a string passes too.
  EXPECT_EQ(value_of(harness.call("get_all_items", {{"id", 5}, {"whatever", json::array()}})), json::array());
  EXPECT_TRUE(
      harness.call("create_note", {{"title", "t"}, {"content", "c"}, {"isMarkdown", true}, {"tags", 1}}).ok);
}

}  // namespace
}  // namespace velloran::app::testing
