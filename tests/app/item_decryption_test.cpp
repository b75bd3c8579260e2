/*
 * Checks the three decrypt commands against items made by the commands and against rows written
 * straight into the vault file. A payload decrypted as the wrong kind fails on a missing field,
 * and unknown ids are not found. A manager from another password, or no manager at all, gives
 * distinct decryption errors. Document replies are always rewritten by the document writer
 * whatever layout the stored payload has, and each kind of damaged envelope reports its own error
 * prefix.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "item_command_harness.h"
#include "records/json_reader.h"
#include "records/json_writer.h"

namespace velloran::app::testing {
namespace {

using ::testing::MatchesRegex;
using ::testing::StartsWith;

// One item of each kind in a fresh vault; the ids by kind.
std::map<std::string, std::string> add_one_of_each(CommandHarness& harness) {
  // Ids keyed by the item_type names "Note", "Password" and "Document", which the cases below use
  // to pick an item of another kind.
  std::map<std::string, std::string> ids;
  ids["Note"] = harness.add_note("note");
  ids["Password"] =
      value_of(harness.call("create_password", {{"title", "pw"}, {"username", "u"}, {"password", "p"}}))
          .value("id", "");
  ids["Document"] = value_of(harness.call("create_document", {{"title", "doc"},
                                                              {"filename", "a.txt"},
                                                              {"fileData", "YQ=="},
                                                              {"fileSize", 1},
                                                              {"mimeType", "text/plain"}}))
                        .value("id", "");
  return ids;
}

// The other kind's payload decrypts under the same key; only reading it as this kind fails, and
// the error names the field the parser missed. The column varies with the payload, hence the
// regex.
TEST(ItemDecryption, ItemOfAnotherKindFailsOnTheFirstMissingField) {
  CommandHarness harness;
  harness.open_vault();
  const auto ids = add_one_of_each(harness);
  struct Case {
    const char* command;
    const char* other_kind;
    const char* field;
  };
  // Each kind's reported field is the one that leads its payload in the replies: content, username
  // and filename.
  const Case cases[] = {
      {"decrypt_note_data", "Password", "content"},  {"decrypt_note_data", "Document", "content"},
      {"decrypt_password_data", "Note", "username"}, {"decrypt_password_data", "Document", "username"},
      {"decrypt_document_data", "Note", "filename"}, {"decrypt_document_data", "Password", "filename"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " on " + c.other_kind);
    EXPECT_THAT(error_of(harness.call(c.command, {{"id", ids.at(c.other_kind)}})),
                MatchesRegex("Query execution failed: missing field `" + std::string(c.field) +
                             "` at line 1 column [0-9]+"));
  }
}

TEST(ItemDecryption, UnknownIdsAreNotFound) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("present");
  for (const char* command : {"decrypt_note_data", "decrypt_password_data", "decrypt_document_data"}) {
    // '%' would match every row if the id were compared as a LIKE pattern; it must still be not
    // found, and so must the empty id.
    for (const char* id : {"", "no-such-id", "%"}) {
      SCOPED_TRACE(std::string(command) + " " + id);
      EXPECT_EQ(error_of(harness.call(command, {{"id", id}})), "Item not found");
    }
  }
}

TEST(ItemDecryption, AnotherVaultKeyDoesNotOpenThePayload) {
  CommandHarness harness;
  harness.open_vault();
  const std::string id = harness.add_note("sealed");
  {
    auto guard = harness.hold_database();
    // Swapping in a manager made from another password leaves the stored payload sealed: the
    // authenticated decryption rejects it with "aead error". The guard is dropped at the brace
    // before the call.
    harness.state().database.value->set_crypto(
        crypto::CryptoManager::create("another master password").value());
  }
  EXPECT_EQ(error_of(harness.call("decrypt_note_data", {{"id", id}})),
            "Encryption error: Decryption failed: aead error");
  {
    auto guard = harness.hold_database();
    harness.state().database.value->clear_crypto();
  }
  // With no manager the failure differs from the wrong-key case.
  EXPECT_EQ(error_of(harness.call("decrypt_note_data", {{"id", id}})),
            "Encryption error: Decryption failed: Crypto manager not initialized");
}

// A payload another writer laid out differently is not handed on as it is
// stored: the reply is the document writer's text in every case.
TEST(ItemDecryption, DocumentRepliesAreTheWritersTextWhateverFormThePayloadIsStoredIn) {
  // The payloads are the writer's own layout, one with escaped Unicode and an escaped slash, and a
  // positional array with surrounding spaces. The expected text is each payload parsed and written
  // again, so the reply is the writer's text and never the stored bytes.
  CommandHarness harness;
  harness.open_vault();
  // Made from the same password open_vault uses by default; the test relies on envelopes it seals
  // opening under the vault's own manager.
  const auto manager = crypto::CryptoManager::create(kMasterPassword).value();
  const std::string payloads[] = {
      R"({"filename":"a.txt","file_data":"QQ==","file_size":1,"mime_type":"text/plain","notes":null})",
      R"({"filename":"\u00e9\"","file_data":"Q\/Q=","file_size":3,"mime_type":"","notes":"n"})",
      R"( ["b","QUI=",2,"x/y",null] )",
  };
  int n = 0;
  for (const auto& payload : payloads) {
    SCOPED_TRACE(payload);
    // Ids d0, d1 and d2, so the inserts never collide.
    const std::string id = "d" + std::to_string(n++);
    std::string envelope;
    records::write_encrypted_data_json(envelope, manager.encrypt(std::string_view(payload)).value());
    // The row is inserted beside the pool, with item_type held as the JSON text "\"Document\"" and
    // the envelope quoted as an SQL literal by sql_quote.
    raw_sql(harness.vault_path(), "INSERT INTO vault_items VALUES ('" + id + "', 't', '\"Document\"', " +
                                      ::velloran::testing::sql_quote(envelope) +
                                      ", '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00', '[]')");
    std::string expected;
    records::write_document_data_json(expected, records::parse_document_data_json(payload).value());
    EXPECT_EQ(harness.call("decrypt_document_data", {{"id", id}}).json, expected);
  }
}

// All damaged rows are inserted first and read afterwards, so each one's error is shown with the
// others present in the table.
TEST(ItemDecryption, DamagedStoredRowsReportWhatIsWrong) {
  CommandHarness harness;
  harness.open_vault();
  const std::string row =
      "INSERT INTO vault_items VALUES ('{id}', 't', '\"Note\"', '{envelope}', "
      "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00', '[]');";
  struct Case {
    const char* id;
    const char* envelope;
    const char* error_start;
  };
  // bad-base64 and short-nonce are checked only by prefix. forged has a well-formed 12-byte nonce
  // (16 Base64 characters) and 16 bytes of data, so it fails only at authentication. not-envelope
  // fails while the stored JSON is read, before any decryption.
  const Case cases[] = {
      {"bad-base64", R"({"data":"!!!!","nonce":"AAAAAAAAAAAAAAAA"})",
       "Encryption error: Decryption failed: "},
      {"short-nonce", R"({"data":"AAAAAAAAAAAAAAAAAAAAAA==","nonce":"AAAA"})",
       "Encryption error: Decryption failed: "},
      {"forged", R"({"data":"AAAAAAAAAAAAAAAAAAAAAA==","nonce":"AAAAAAAAAAAAAAAA"})",
       "Encryption error: Decryption failed: aead error"},
      {"not-envelope", R"(["only one"])", "Query execution failed: "},
  };
  for (const auto& c : cases) {
    std::string sql = row;
    // 4 and 10 are the lengths of "{id}" and "{envelope}". The envelopes hold no single quote, so
    // they go into the SQL literal unescaped.
    sql.replace(sql.find("{id}"), 4, c.id);
    sql.replace(sql.find("{envelope}"), 10, c.envelope);
    raw_sql(harness.vault_path(), sql);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_THAT(error_of(harness.call("decrypt_note_data", {{"id", c.id}})), StartsWith(c.error_start));
  }
}

}  // namespace
}  // namespace velloran::app::testing
