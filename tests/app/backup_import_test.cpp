/*
 * Tests the import_vault command end to end: each backup file is sealed under a backup password by
 * write_backup and holds a JSON document whose items carry envelopes sealed with a vault key.
 * Through CommandHarness calls, the tests check each import's reply and then which rows the vault
 * holds. They cover skipped duplicate ids, refusal of the whole file when any envelope does not
 * open, error texts for unreadable files and documents, how stored columns are normalized, a
 * database trigger stopping an import partway, and special files refused inside a vault-ipc child.
 * Each test opens a vault before calling commands, and some reuse one harness across several vault
 * files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backup_test_files.h"
#include "records/json_reader.h"
#include "vault_ipc_process.h"

namespace velloran::app::testing {
namespace {

using ::testing::StartsWith;

// Seals the backup file itself; it is unrelated to kMasterPassword, which unlocks the vault.
constexpr std::string_view kBackupPassword = "backup pass";
// Expected error whenever any item's envelope fails to open with the importing vault's key,
// whatever the cause.
constexpr std::string_view kSealedElsewhere = "Backup items are sealed with another master password";

// Exact success reply, e.g. imported_text(1, 1) gives "Successfully imported 1 items from backup
// (1 skipped)".
std::string imported_text(int imported, int skipped) {
  return "Successfully imported " + std::to_string(imported) + " items from backup (" +
         std::to_string(skipped) + " skipped)";
}

// A vault with one item of each kind, the document holding 10 MiB of data.
void fill_vault(CommandHarness& harness, const std::string& large_data) {
  harness.add_note("note", "# heading");
  // An ASSERT here returns only from fill_vault, not from the calling test.
  ASSERT_TRUE(harness.call("create_password", {{"title", "pw"}, {"username", "u"}, {"password", "p"}}).ok);
  ASSERT_TRUE(harness
                  .call("create_document", {{"title", "big"},
                                            {"filename", "big.bin"},
                                            {"fileData", large_data},
                                            {"fileSize", 10 * 1024 * 1024},
                                            {"mimeType", "application/octet-stream"}})
                  .ok);
}

// Every item's decrypted payload, keyed by id; a failure's text in place of
// a payload that does not open.
json open_every_item(CommandHarness& harness) {
  json opened = json::object();
  for (const auto& item : value_of(harness.call("get_all_items"))) {
    const std::string type = item["item_type"];
    // Any item_type other than Note or Password falls through to the document command.
    const std::string command = type == "Note"       ? "decrypt_note_data"
                                : type == "Password" ? "decrypt_password_data"
                                                     : "decrypt_document_data";
    const Reply reply = harness.call(command, {{"id", item["id"]}});
    // Storing the error text keeps a failed item visible when whole maps are compared.
    opened[item["id"].get<std::string>()] = reply.ok ? json::parse(reply.json) : json(error_of(reply));
  }
  return opened;
}

TEST(BackupImport, RoundTripsThroughTheSameVaultAndAFreshOneButNotAStrangersOne) {
  CommandHarness harness;
  harness.open_vault();
  // Passed as the document's fileData, so export and import carry a large payload.
  const std::string large_data(14'000'000, 'Q');
  fill_vault(harness, large_data);
  const json items = value_of(harness.call("get_all_items"));
  const json payloads = open_every_item(harness);
  // One note, one password and one document.
  ASSERT_EQ(payloads.size(), 3U);
  const std::string path = harness.folder().file("backup.vault");
  ASSERT_TRUE(harness.call("export_vault", backup_args(path, kBackupPassword)).ok);

  // Into the vault that made it: every id is already there.
  EXPECT_EQ(value_of(harness.call("import_vault", backup_args(path, kBackupPassword))), imported_text(0, 3));
  // The listing is unchanged, so skipped items are neither duplicated nor overwritten.
  EXPECT_EQ(value_of(harness.call("get_all_items")), items);

  // Into an empty vault of the same master password: everything opens.
  harness.open_vault(kMasterPassword, "same-password.db");
  EXPECT_EQ(value_of(harness.call("import_vault", backup_args(path, kBackupPassword))), imported_text(3, 0));
  EXPECT_EQ(value_of(harness.call("get_all_items")), items);
  // Equal payloads show that the same master password suffices to open the imported envelopes.
  EXPECT_EQ(open_every_item(harness), payloads);

  // Into a vault of another master password: nothing it could never open.
  harness.open_vault("someone else's password", "other-password.db");
  EXPECT_EQ(error_of(harness.call("import_vault", backup_args(path, kBackupPassword))), kSealedElsewhere);
  // The vault stays empty, so no item of the refused backup is inserted.
  EXPECT_EQ(value_of(harness.call("get_all_items")), json::array());
}

// A backup sealed with any backup password can hold envelopes of any key, or
// none: each must open with the vault's own key before anything is inserted,
// wherever in the file the one that does not open stands.
TEST(BackupImport, InsertsNothingWhenAnyItemIsSealedWithAnotherKey) {
  CommandHarness harness;
  auto item_with = [](std::string id, json envelope) {
    json item = backup_item(id, id);
    item["encrypted_data"] = std::move(envelope);
    return item;
  };
  // Well-formed Base64 fields that are not an envelope sealed by this vault.
  const json forged = {{"data", "AAAAAAAAAAAAAAAAAAAAAA=="}, {"nonce", "AAAAAAAAAAAAAAAA"}};
  // 24 MiB of valid Base64: opening it must not be what lets it in.
  const json huge = {{"data", std::string(24 * 1024 * 1024, 'A')}, {"nonce", "AAAAAAAAAAAAAAAA"}};
  // Fails at decoding rather than decryption, yet must give the same error.
  const json not_base64 = {{"data", "not base64!"}, {"nonce", "AAAAAAAAAAAAAAAA"}};
  struct Case {
    const char* name;
    json items;
    std::vector<std::string> kept;
  };
  // Every case expects no rows, even where good items come before or after the bad one.
  const Case cases[] = {
      {"sealed with another master password",
       {item_with("a", sealed_envelope("another master password")),
        item_with("b", sealed_envelope("another master password"))},
       {}},
      {"forged envelopes", {item_with("a", forged), item_with("b", forged)}, {}},
      {"one huge forged envelope", {item_with("a", huge)}, {}},
      {"data that is no Base64", {item_with("a", not_base64)}, {}},
      {"a good item, then a forged one, then a good one",
       {backup_item("good", "good"), item_with("bad", forged), backup_item("after", "after")},
       {}},
      {"one of this vault, then one of another master password",
       {backup_item("mine", "mine"), item_with("theirs", sealed_envelope("another master password"))},
       {}},
  };
  int vault = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh database file per case keeps one case's rows out of the next.
    harness.open_vault(kMasterPassword, "vault-" + std::to_string(++vault) + ".db");
    const std::string path = harness.folder().file("backup.vault");
    write_backup(path, kBackupPassword, backup_document(c.items).dump());
    // Every case expects the same sealed-elsewhere text.
    EXPECT_EQ(error_of(harness.call("import_vault", backup_args(path, kBackupPassword))), kSealedElsewhere);
    std::vector<std::string> kept;
    for (const auto& item : value_of(harness.call("get_all_items"))) kept.push_back(item["id"]);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(BackupImport, WrongBackupPasswordInsertsNothing) {
  CommandHarness harness;
  harness.open_vault();
  const std::string path = harness.folder().file("backup.vault");
  write_backup(path, kBackupPassword, backup_document({backup_item("a", "A")}).dump());
  // The outer decryption fails before any item is read.
  EXPECT_EQ(error_of(harness.call("import_vault", backup_args(path, "not the backup password"))),
            "Decryption failed: aead error");
  EXPECT_EQ(value_of(harness.call("get_all_items")), json::array());
}

TEST(BackupImport, UnreadableFilesAndDocumentsInsertNothing) {
  CommandHarness harness;
  harness.open_vault();
  const auto& folder = harness.folder();
  std::filesystem::create_directory(folder.path() / "a folder");
  // The byte 0xE9 makes the file invalid UTF-8, so reading fails before JSON parsing.
  write_file(folder.file("latin1.vault"), "{\"data\":\"caf\xe9\"}");
  write_file(folder.file("text.vault"), "hello");
  // The four-character nonce is too short, and only the start of the error is fixed.
  write_file(folder.file("short-nonce.vault"), R"({"data":"AAAAAAAAAAAAAAAAAAAAAA==","nonce":"AAAA"})");

  json items = json::array();
  for (int i = 1; i <= 5; ++i)
    items.push_back(backup_item("id-" + std::to_string(i), "item " + std::to_string(i)));
  // Only the fifth item lacks a title, yet the whole document fails and the first four are not
  // inserted.
  items[4].erase("title");

  struct Case {
    std::string file;
    std::string document;  // sealed under the backup password when not empty
    std::string error;
  };
  // With an empty document the file is read as it stands on disk, or is absent.
  const Case cases[] = {
      {"missing.vault", "", "No such file or directory (os error 2)"},
      {"a folder", "", "Is a directory (os error 21)"},
      {"latin1.vault", "", "stream did not contain valid UTF-8"},
      {"text.vault", "", records::parse_encrypted_data_json("hello").error().message},
      {"short-nonce.vault", "", "Decryption failed: "},
      {"not-json.vault", "not json", records::parse_json_value("not json").error().message},
      {"array.vault", "[]", "Invalid backup file format: missing version"},
      {"no-version.vault", R"({"items": []})", "Invalid backup file format: missing version"},
      {"nothing.vault", "{}", "Invalid backup file format: missing version"},
      {"number-version.vault", R"({"version": 1, "items": []})",
       "Invalid backup file format: missing version"},
      {"no-items.vault", R"({"version": "1.0"})", "Invalid backup file format: missing items array"},
      {"object-items.vault", R"({"version": "1.0", "items": {}})",
       "Invalid backup file format: missing items array"},
      {"fifth-untitled.vault", backup_document(items).dump(), "missing field `title`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // missing.vault is never written and "a folder" is a directory, so both fail when opened.
    if (!c.document.empty()) write_backup(folder.file(c.file), kBackupPassword, c.document);
    const std::string error =
        error_of(harness.call("import_vault", backup_args(folder.file(c.file), kBackupPassword)));
    // A trailing ": " marks an expectation checked only as a prefix, as in the short-nonce case.
    if (c.error.ends_with(": ")) {
      EXPECT_THAT(error, StartsWith(c.error));
    } else {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(value_of(harness.call("get_all_items")), json::array());
  }
}

// One vault serves every case, so items from earlier cases count as already present.
TEST(BackupImport, CountsInsertedAndSkippedItemsInFileOrder) {
  CommandHarness harness;
  harness.open_vault();
  struct Case {
    const char* name;
    json document;
    const char* backup_password;
    std::string reply;
  };
  const Case cases[] = {
      {"no items", {{"version", "0.9-anything"}, {"items", json::array()}}, "pw", imported_text(0, 0)},
      {"one item, empty password", backup_document({backup_item("one", "One")}), "", imported_text(1, 0)},
      {"twice the same id", backup_document({backup_item("dup", "First"), backup_item("dup", "Second")}),
       "pw", imported_text(1, 1)},
      {"one old, one new", backup_document({backup_item("one", "One again"), backup_item("two", "Two")}),
       "pw", imported_text(1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = harness.folder().file("backup.vault");
    write_backup(path, c.backup_password, c.document.dump());
    EXPECT_EQ(value_of(harness.call("import_vault", backup_args(path, c.backup_password))), c.reply);
  }
  // The first copy is kept and no later one overwrites it.
  EXPECT_EQ(value_of(harness.call("get_item", {{"id", "dup"}}))["title"], "First");
  EXPECT_EQ(value_of(harness.call("get_item", {{"id", "one"}}))["title"], "One");
  // The three rows are "one", "dup" and "two".
  EXPECT_EQ(value_of(harness.call("get_all_items")).size(), 3U);
}

TEST(BackupImport, StoresColumnsAsCreatedItemsAreStored) {
  CommandHarness harness;
  harness.open_vault();
  json item = backup_item("p", "Bank");
  item["item_type"] = "Password";
  // Stored in UTC with milliseconds: 12:00:00.5 at +02:00 becomes 10:00:00.500+00:00.
  item["created_at"] = "2024-03-10T12:00:00.5+02:00";
  // The space-separated form is accepted too and is stored without a fraction as 10:00:00+00:00.
  item["updated_at"] = "2024-03-10 12:00:00 +02:00";
  item["tags"] = {"money", "ü"};
  const json envelope = sealed_envelope();
  // An envelope given as a [data, nonce] array is stored as the object text envelope.dump().
  item["encrypted_data"] = json::array({envelope["data"], envelope["nonce"]});
  const std::string path = harness.folder().file("backup.vault");
  write_backup(path, kBackupPassword, backup_document({item}).dump());
  ASSERT_EQ(value_of(harness.call("import_vault", backup_args(path, kBackupPassword))), imported_text(1, 0));

  const std::string row = "SELECT {} FROM vault_items WHERE id = 'p'";
  // Substitutes the column name for "{}" and reads that column straight from the database file.
  auto column = [&](const char* name) {
    std::string sql = row;
    return raw_sql_text(harness.vault_path(), sql.replace(sql.find("{}"), 2, name));
  };
  // item_type is stored as a JSON string, quotes included.
  EXPECT_EQ(column("item_type"), "\"Password\"");
  EXPECT_EQ(column("created_at"), "2024-03-10T10:00:00.500+00:00");
  EXPECT_EQ(column("updated_at"), "2024-03-10T10:00:00+00:00");
  EXPECT_EQ(column("tags"), "[\"money\",\"ü\"]");
  EXPECT_EQ(column("encrypted_data"), envelope.dump());
}

TEST(BackupImport, RefusedInsertStopsTheImportAndKeepsEarlierRows) {
  CommandHarness harness;
  harness.open_vault();
  // Aborts any insert of a row titled 'boom' from inside SQLite.
  raw_sql(harness.vault_path(),
          "CREATE TRIGGER refuse_boom BEFORE INSERT ON vault_items WHEN NEW.title = 'boom' "
          "BEGIN SELECT RAISE(ABORT, 'no booms here'); END;");
  const std::string path = harness.folder().file("backup.vault");
  write_backup(
      path, kBackupPassword,
      backup_document({backup_item("1", "fine"), backup_item("2", "boom"), backup_item("3", "after")})
          .dump());
  // The import stops at the second item and reports that item's title with the trigger's message.
  EXPECT_EQ(error_of(harness.call("import_vault", backup_args(path, kBackupPassword))),
            "Failed to import item 'boom': no booms here");
  const json items = value_of(harness.call("get_all_items"));
  ASSERT_EQ(items.size(), 1U);
  // Only "fine" remains: the row written before the failure stays, and "after" is never reached.
  EXPECT_EQ(items[0]["title"], "fine");
}

// Through vault-ipc, so that a regression hangs or grows only a child that is
// killed at its deadline or stopped by its memory limit.
TEST(BackupImport, RefusesDevicesPipesAndSocketsAtOnce) {
  // Serves as the child's data home, so the vault and the special files share one folder.
  TempFolder home;
  ASSERT_EQ(::mkfifo(home.file("pipe.vault").c_str(), 0600), 0);
  // The link is relative and resolves to the pipe, so the refusal must hold when the path is a
  // link.
  std::filesystem::create_symlink("pipe.vault", home.file("link-to-pipe.vault"));
  make_socket_file(home.file("socket.vault"));
  // /dev/zero and /dev/urandom never end, /dev/null is empty, and the pipe has no writer.
  const std::vector<std::string> sources = {home.file("pipe.vault"),
                                            home.file("link-to-pipe.vault"),
                                            home.file("socket.vault"),
                                            "/dev/null",
                                            "/dev/zero",
                                            "/dev/urandom"};
  // Request order sets the reply order: initialize first, one import per source, then the listing.
  std::vector<std::string> lines = {request("initialize_vault", {{"masterPassword", kMasterPassword}})};
  for (const auto& source : sources)
    lines.push_back(request("import_vault", backup_args(source, kBackupPassword)));
  lines.push_back(request("get_all_items"));

  ChildSettings settings{.data_home = home.path(), .deadline = std::chrono::seconds(30)};
#if !defined(__SANITIZE_ADDRESS__)
  // 4 << 30 is 4 GiB of address space; this limit is not set in AddressSanitizer builds.
  settings.address_space_limit = rlim_t{4} << 30;
#endif
  const ChildRun run = run_vault_ipc(settings, lines);
  EXPECT_FALSE(run.timed_out);
  // Replies for the sources plus initialize and the final listing; the signal is printed if the
  // child died.
  ASSERT_EQ(run.replies.size(), sources.size() + 2) << "signal " << run.signal;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Reply i + 1 belongs to source i because reply 0 answers initialize_vault.
    EXPECT_EQ(run.replies[i + 1], json({{"err", "Cannot import from a device, pipe or socket"}}))
        << sources[i];
  }
  // The listing shows that no refused source inserted anything.
  EXPECT_EQ(run.replies.back(), json({{"ok", json::array()}}));
  // The pipe is still a FIFO after the imports.
  EXPECT_EQ(std::filesystem::status(home.file("pipe.vault")).type(), std::filesystem::file_type::fifo);
}

TEST(BackupImport, ReadsARegularFileThroughALink) {
  CommandHarness harness;
  harness.open_vault();
  const std::string path = harness.folder().file("backup.vault");
  write_backup(path, kBackupPassword, backup_document({backup_item("a", "A")}).dump());
  std::filesystem::create_symlink("backup.vault", harness.folder().file("link.vault"));
  // A link to a regular file is followed and its one item imported.
  EXPECT_EQ(value_of(harness.call("import_vault",
                                  backup_args(harness.folder().file("link.vault"), kBackupPassword))),
            imported_text(1, 0));
}

}  // namespace
}  // namespace velloran::app::testing
