/*
 * Creates items of each kind through the commands, each test against its own freshly opened vault,
 * and checks the reply record and what the matching decrypt command gives back. The kind cases
 * cover empty texts, optional fields left out versus sent as null, a size that disagrees with its
 * data, and the largest 64-bit size. Other tests pin the exact reply text and field order, and
 * show that a document's envelope comes back byte for byte as the row stores it. They also check
 * that repeated titles make separate items and that a vault without a crypto manager stores
 * nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "item_command_harness.h"

namespace velloran::app::testing {
namespace {

// One command and its camelCase arguments, the item_type its reply must carry, and the command
// that reads the payload back with the snake_case JSON it must return.
struct CreationCase {
  const char* command;
  json args;
  const char* item_type;
  const char* decrypt_command;
  json payload;  // what the decryption command gives back
};

TEST(ItemCreation, EachKindStoresItsPayloadAndOpensToTheSameRecord) {
  CommandHarness harness;
  harness.open_vault();
  const CreationCase cases[] = {
      {"create_note",
       {{"title", "Shopping"}, {"content", "milk\neggs"}, {"isMarkdown", true}},
       "Note",
       "decrypt_note_data",
       {{"content", "milk\neggs"}, {"is_markdown", true}}},
      {"create_note",
       {{"title", ""}, {"content", ""}, {"isMarkdown", false}},
       "Note",
       "decrypt_note_data",
       {{"content", ""}, {"is_markdown", false}}},
      {"create_password",
       {{"title", "Mail"},
        {"username", "ana"},
        {"password", "s3cret"},
        {"website", "https://mail.example"},
        {"notes", "work"}},
       "Password",
       "decrypt_password_data",
       {{"username", "ana"}, {"password", "s3cret"}, {"website", "https://mail.example"}, {"notes", "work"}}},
      // Left out and null are both absent; empty texts stay present.
      {"create_password",
       {{"title", "Bank"}, {"username", "u"}, {"password", "p"}},
       "Password",
       "decrypt_password_data",
       {{"username", "u"}, {"password", "p"}, {"website", nullptr}, {"notes", nullptr}}},
      {"create_password",
       {{"title", "Bank"}, {"username", "u"}, {"password", "p"}, {"website", nullptr}, {"notes", nullptr}},
       "Password",
       "decrypt_password_data",
       {{"username", "u"}, {"password", "p"}, {"website", nullptr}, {"notes", nullptr}}},
      {"create_password",
       {{"title", "  "}, {"username", ""}, {"password", ""}, {"website", ""}, {"notes", ""}},
       "Password",
       "decrypt_password_data",
       {{"username", ""}, {"password", ""}, {"website", ""}, {"notes", ""}}},
      // The size is stored as sent, whether or not it matches the data.
      {"create_document",
       {{"title", "Scan"},
        {"filename", "scan.pdf"},
        {"fileData", "JVBERi0="},
        {"fileSize", 999},
        {"mimeType", "application/pdf"},
        {"notes", "tax"}},
       "Document",
       "decrypt_document_data",
       {{"filename", "scan.pdf"},
        {"file_data", "JVBERi0="},
        {"file_size", 999},
        {"mime_type", "application/pdf"},
        {"notes", "tax"}}},
      {"create_document",
       {{"title", "Empty"}, {"filename", "e.txt"}, {"fileData", ""}, {"fileSize", 0}, {"mimeType", ""}},
       "Document",
       "decrypt_document_data",
       {{"filename", "e.txt"}, {"file_data", ""}, {"file_size", 0}, {"mime_type", ""}, {"notes", nullptr}}},
      {"create_document",
       {{"title", "Max"},
        {"filename", "m"},
        {"fileData", "x"},
        {"fileSize", 18446744073709551615ULL},
        {"mimeType", "a/b"},
        {"notes", nullptr}},
       "Document",
       "decrypt_document_data",
       {{"filename", "m"},
        {"file_data", "x"},
        {"file_size", 18446744073709551615ULL},
        {"mime_type", "a/b"},
        {"notes", nullptr}}},
  };
  // All cases share one vault; no check here counts items, so the items earlier cases leave behind
  // do not change later results.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // value_of records a failure and yields null for a failed reply, so the ASSERT below ends the
    // whole test rather than indexing into null.
    const json item = value_of(harness.call(c.command, c.args));
    ASSERT_TRUE(item.is_object());
    EXPECT_EQ(item["title"], c.args["title"]);
    EXPECT_EQ(item["item_type"], c.item_type);
    // A new item gets one timestamp for both fields, so they compare equal.
    EXPECT_EQ(item["created_at"], item["updated_at"]);
    EXPECT_EQ(item["tags"], json::array());
    // 36 characters is a hyphenated UUID text: 32 hex digits and four hyphens, as the regex in the
    // next test also requires.
    EXPECT_EQ(item["id"].get<std::string>().size(), 36U);
    EXPECT_TRUE(item["encrypted_data"]["data"].is_string());
    // 16 Base64 characters carry 12 bytes (16 / 4 * 3).
    EXPECT_EQ(item["encrypted_data"]["nonce"].get<std::string>().size(), 16U);

    // Compared as JSON values, so key order is not tested here; the next test pins the text.
    EXPECT_EQ(value_of(harness.call(c.decrypt_command, {{"id", item["id"]}})), c.payload);
  }
}

// The regex pins member order, the absence of whitespace and an empty tags array; the password's
// quote and the notes' slash check that the reply escapes the quote as \" and leaves the slash
// bare.
TEST(ItemCreation, RepliesAreCompactRecordsInFieldOrder) {
  CommandHarness harness;
  harness.open_vault();
  const Reply created = harness.call(
      "create_password", {{"title", "Mail"}, {"username", "ana"}, {"password", "p\"w"}, {"notes", "a/b"}});
  const json item = value_of(created);
  ASSERT_TRUE(item.is_object());
  EXPECT_THAT(
      created.json,
      ::testing::MatchesRegex(R"(\{"id":"[0-9a-f-]{36}","title":"Mail","item_type":"Password",)"
                              R"("encrypted_data":\{"data":"[A-Za-z0-9+/=]+","nonce":"[A-Za-z0-9+/=]{16}"\},)"
                              R"("created_at":"[0-9T:.-]+Z","updated_at":"[0-9T:.-]+Z","tags":\[\]\})"));
  // get_item must give the very same text the creation reply gave.
  EXPECT_EQ(harness.call("get_item", {{"id", item["id"]}}).json, created.json);
  // website was left out, and it comes back as null between password and notes.
  EXPECT_EQ(harness.call("decrypt_password_data", {{"id", item["id"]}}).json,
            R"({"username":"ana","password":"p\"w","website":null,"notes":"a/b"})");
}

// A document's reply carries its envelope exactly as the row stores it, and
// reading the item back gives the very same text.
TEST(ItemCreation, DocumentRepliesAreTheStoredTextsByteForByte) {
  CommandHarness harness;
  harness.open_vault();
  // Sizes 0 to 3 cover each remainder of a length divided by three, 4097 is one past 4096, and 3
  // << 20 is 3 MiB.
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                              std::size_t{4097}, std::size_t{3} << 20}) {
    SCOPED_TRACE(n);
    std::string file_data(n, 'A');
    // Indexes i * 31 % 34 into the 34-character string, so i = 1 picks 'f' (31) and i = 2 picks
    // 'c' (62 % 34 = 28). None of these characters needs escaping in JSON ('/' stays bare), so the
    // expected decrypt reply below can splice file_data in as it is.
    for (std::size_t i = 0; i < n; ++i) file_data[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef+/"[i * 31 % 34];
    // The title's quote, non-ASCII letter and control character U+0001 exercise escaping on the
    // way out.
    const Reply created = harness.call("create_document", {{"title", "T \"é\" \u0001"},
                                                           {"filename", "f.bin"},
                                                           {"fileData", file_data},
                                                           {"fileSize", n},
                                                           {"mimeType", "application/octet-stream"},
                                                           {"notes", nullptr}});
    const json item = value_of(created);
    ASSERT_TRUE(item.is_object()) << created.json.substr(0, 200);
    const std::string id = item["id"];
    EXPECT_EQ(harness.call("get_item", {{"id", id}}).json, created.json);
    // Reads the encrypted_data column straight from the vault file, beside the pool.
    const std::string stored =
        raw_sql_text(harness.vault_path(), "SELECT encrypted_data FROM vault_items WHERE id = '" + id + "'");
    // The stored text must appear verbatim between its key and created_at, so the reply embeds the
    // envelope exactly as stored.
    const std::string member = "\"encrypted_data\":" + stored + ",\"created_at\":";
    EXPECT_NE(created.json.find(member), std::string::npos);
    // nlohmann's dump orders keys alphabetically ("data" before "nonce") and adds no spaces, so
    // the stored text is that compact form.
    EXPECT_EQ(stored, item["encrypted_data"].dump());
    EXPECT_EQ(harness.call("decrypt_document_data", {{"id", id}}).json,
              R"({"filename":"f.bin","file_data":")" + file_data + R"(","file_size":)" + std::to_string(n) +
                  R"(,"mime_type":"application/octet-stream","notes":null})");
  }
}

TEST(ItemCreation, SameTitleMakesSeparateItems) {
  CommandHarness harness;
  harness.open_vault();
  std::set<std::string> ids;
  // add_note returns an empty id for a failed creation, and empty ids would collapse in the set,
  // showing as fewer than 3.
  for (int i = 0; i < 3; ++i) ids.insert(harness.add_note("twin"));
  EXPECT_EQ(ids.size(), 3U);
  EXPECT_EQ(value_of(harness.call("get_all_items")).size(), 3U);
}

TEST(ItemCreation, VaultWithoutManagerRefusesToEncryptAndStoresNothing) {
  CommandHarness harness;
  harness.open_vault();
  {
    // The guard keeps commands out while the manager is cleared; the braces drop it before the
    // next call, which would otherwise queue behind it forever.
    auto guard = harness.hold_database();
    harness.state().database.value->clear_crypto();
  }
  EXPECT_EQ(error_of(harness.call("create_note", {{"title", "t"}, {"content", "c"}, {"isMarkdown", false}})),
            "Encryption error: Encryption failed: Crypto manager not initialized");
  // The failed creation left no row behind.
  EXPECT_EQ(value_of(harness.call("get_all_items")), json::array());
}

}  // namespace
}  // namespace velloran::app::testing
