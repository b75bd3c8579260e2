/*
 * Tests the item side of Database against a real SQLite file in a temporary folder: creating,
 * reading, decrypting, listing, searching, deleting, counting and inserting vault items. Each test
 * gets a fresh ItemsTest fixture whose Database is opened on its own file and given the shared
 * master crypto manager. raw_sql reaches the same file directly, to plant hand-written rows
 * through RawItem and to read stored columns back. Many checks compare a Database answer with the
 * plain SQLite query or with another Database call, such as a listing against get_item, or a JSON
 * listing against write_vault_items_json of the struct listing, so those paths must stay in step.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <ranges>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "database/database.h"
#include "records/json_reader.h"
#include "records/json_writer.h"
#include "records/timestamp.h"
#include "vault_files.h"

namespace velloran::database {
namespace {

using records::ItemType;
using testing::raw_sql;
using testing::Row;
using testing::sql_quote;
using testing::TempFolder;
using ::velloran::testing::raw_sql_text;

// One sealed note envelope shared by the rows these tests write by hand.
const std::string& sealed_note_json() {
  // The lambda runs once, on the first call, and every later call returns the same text. So each
  // default RawItem carries byte-for-byte the same envelope, which lets the stats test multiply
  // its length by a row count.
  static const std::string json = [] {
    // The result of encrypt is dereferenced without a check, so a master manager that cannot seal
    // would fail here rather than in a test body.
    auto envelope =
        *testing::master_manager().encrypt(std::string_view(R"({"content":"hi","is_markdown":true})"));
    std::string out;
    records::write_encrypted_data_json(out, envelope);
    return out;
  }();
  return json;
}

// The columns of a hand-written row as SQL expressions, so that a test can
// store NULLs, BLOBs or any text.
struct RawItem {
  std::string id = "'id'";
  std::string title = "'title'";
  // The written form of a type is a JSON string, quotes included. Bare forms such as 'Note' are
  // also planted by tests that check both forms read.
  std::string item_type = "'\"Note\"'";
  // Quoted as an SQL literal, because insert_statement pastes each field into the statement
  // unchanged.
  std::string encrypted_data = sql_quote(sealed_note_json());
  // Default times carry an explicit +00:00 offset, the form format_timestamp with
  // OffsetStyle::PlusZero produces.
  std::string created_at = "'2024-05-01T10:00:00+00:00'";
  std::string updated_at = "'2024-05-01T10:00:00+00:00'";
  std::string tags = "'[]'";
};

class ItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raw_sql(file_, "");
    auto opened = Database::open(testing::url_of(file_));
    ASSERT_TRUE(opened.has_value()) << opened.error().display();
    // Database is held in an optional so it is built only after the ASSERT above. A fatal failure
    // in SetUp skips the test body, so db() never dereferences an empty optional.
    database_.emplace(std::move(*opened));
    // Every test starts with the master manager. Tests that clear or swap it do so on their own
    // Database only.
    database_->set_crypto(testing::master_manager());
  }

  // The values are listed without column names, so they must follow the table's column order: id,
  // title, item_type, encrypted_data, created_at, updated_at, tags. Each field is pasted as raw
  // SQL, which is how tests store NULLs, BLOBs, CASTs and concatenations.
  static std::string insert_statement(const RawItem& r) {
    return "INSERT INTO vault_items VALUES (" + r.id + "," + r.title + "," + r.item_type + "," +
           r.encrypted_data + "," + r.created_at + "," + r.updated_at + "," + r.tags + ");";
  }

  void insert(const RawItem& r) { raw_sql(file_, insert_statement(r)); }

  // Swaps the table for one without types or NOT NULL, for rows no writer of
  // ours would produce.
  void loosen_items_table() {
    raw_sql(file_, std::string("DROP TABLE vault_items; ") + testing::kLooseItemsTable);
  }

  // Lets a test compare a listing's order through titles alone.
  static std::vector<std::string> titles(const std::vector<records::VaultItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.title);
    return out;
  }

  Database& db() { return *database_; }

  TempFolder folder_;
  // folder_ is declared before file_, so the folder exists when this initializer asks it for a
  // path. Swapping the two members would read an unconstructed folder.
  std::filesystem::path file_ = folder_.file("vault.db");
  std::optional<Database> database_;
};

TEST_F(ItemsTest, CreateStoresTheColumnsInTheirWrittenForms) {
  struct Case {
    ItemType type;
    Payload payload;
    PayloadKind kind;
    const char* stored_type;
  } cases[] = {
      {ItemType::Note, records::NoteData{"# title\nbody \"quoted\"", true}, PayloadKind::Note, "\"Note\""},
      {ItemType::Password, records::PasswordData{"ann", "s3cr3t", "https://x.example", std::nullopt},
       PayloadKind::Password, "\"Password\""},
      {ItemType::Document, records::DocumentData{"a.pdf", "JVBERi0=", 5, "application/pdf", "n"},
       PayloadKind::Document, "\"Document\""},
  };
  // Lowercase hex with version nibble 4 and variant nibble 8, 9, a or b.
  const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& c : cases) {
    // The apostrophe in the title checks that the title reaches SQLite as a value, not spliced
    // into the SQL text.
    auto item = db().create_item("My 'title'", c.type, c.payload);
    ASSERT_TRUE(item.has_value()) << item.error().display();
    EXPECT_TRUE(std::regex_match(item->id, uuid_v4)) << item->id;
    EXPECT_EQ(item->title, "My 'title'");
    EXPECT_EQ(item->item_type, c.type);
    EXPECT_EQ(item->created_at, item->updated_at);
    EXPECT_TRUE(item->tags.empty());

    auto rows =
        raw_sql(file_,
                "SELECT title, item_type, encrypted_data, created_at, updated_at, tags FROM vault_items "
                "WHERE id = " +
                    sql_quote(item->id));
    ASSERT_EQ(rows.size(), 1u);
    std::string envelope;
    // The expected encrypted_data column is the envelope writer's text of the item's own envelope,
    // so stored and returned envelopes must agree exactly.
    records::write_encrypted_data_json(envelope, item->encrypted_data);
    const std::string time = records::format_timestamp(item->created_at, records::OffsetStyle::PlusZero);
    EXPECT_TRUE(time.ends_with("+00:00")) << time;
    // The stored times equal the formatted created_at, so created_at and updated_at share one
    // instant. Tags of a new item are stored as "[]", not NULL or empty.
    EXPECT_EQ(rows[0], (Row{"My 'title'", c.stored_type, envelope, time, time, "[]"}));

    auto read = db().get_item(item->id);
    ASSERT_TRUE(read.has_value()) << read.error().display();
    // The read item must equal the created one in every field, including the sub-second part of
    // the timestamps.
    EXPECT_EQ(*read, *item);
    auto payload = db().decrypt_item(*read, c.kind);
    ASSERT_TRUE(payload.has_value()) << payload.error().display();
    EXPECT_EQ(*payload, c.payload);
    auto by_id = db().decrypt_item_with_id(item->id, c.kind);
    ASSERT_TRUE(by_id.has_value()) << by_id.error().display();
    EXPECT_EQ(*by_id, c.payload);
  }
}

TEST_F(ItemsTest, LargeDocumentSurvivesTheRoundTrip) {
  // 3 << 20 is 3,145,728 bytes. Every 97th byte becomes one of "+/09az", picked by i % 6, so the
  // text is not one repeated byte.
  std::string file_data(3 << 20, 'A');
  for (std::size_t i = 0; i < file_data.size(); i += 97) file_data[i] = "+/09az"[i % 6];
  // file_size is the decoded size of that base64 length: 3,145,728 / 4 * 3 = 2,359,296.
  const records::DocumentData document{"big.bin", file_data, file_data.size() / 4 * 3,
                                       "application/octet-stream", std::nullopt};
  auto item = db().create_item("big", ItemType::Document, document);
  ASSERT_TRUE(item.has_value()) << item.error().display();
  auto read = db().get_item(item->id);
  ASSERT_TRUE(read.has_value());
  auto payload = db().decrypt_item(*read, PayloadKind::Document);
  ASSERT_TRUE(payload.has_value()) << payload.error().display();
  EXPECT_EQ(std::get<records::DocumentData>(*payload), document);
  auto by_id = db().decrypt_item_with_id(item->id, PayloadKind::Document);
  ASSERT_TRUE(by_id.has_value()) << by_id.error().display();
  EXPECT_EQ(std::get<records::DocumentData>(*by_id), document);
}

TEST_F(ItemsTest, DecryptByIdOpensEnvelopesWrittenWithEscapesOrSpaces) {
  // Another writer may escape "/" or lay the envelope out differently; the
  // texts are then read unescaped instead of in place.
  const auto envelope =
      *testing::master_manager().encrypt(std::string_view(R"({"content":"hi/there","is_markdown":false})"));
  std::string escaped_data;
  // Each "/" in the base64 data becomes the JSON escape "\/", which reads back as the same text.
  for (char c : envelope.data) escaped_data += c == '/' ? std::string("\\/") : std::string(1, c);
  // Three layouts of one envelope: compact, spaced and reordered with escapes, and the two-element
  // array [data, nonce]. All three must open to the same note.
  const std::string forms[] = {
      R"({"data":")" + envelope.data + R"(","nonce":")" + envelope.nonce + R"("})",
      R"({ "nonce" : ")" + envelope.nonce + R"(" , "data" : ")" + escaped_data + R"(" })",
      R"([ ")" + envelope.data + R"(", ")" + envelope.nonce + R"(" ])",
  };
  int n = 0;
  for (const auto& form : forms) {
    const std::string id = "e" + std::to_string(n++);
    // Only id and encrypted_data differ from the defaults, so each form gets its own row.
    insert({.id = sql_quote(id), .encrypted_data = sql_quote(form)});
    auto opened = db().decrypt_item_with_id(id, PayloadKind::Note);
    ASSERT_TRUE(opened.has_value()) << form << ": " << opened.error().display();
    EXPECT_EQ(std::get<records::NoteData>(*opened), (records::NoteData{"hi/there", false})) << form;
  }
}

TEST_F(ItemsTest, DocumentTextIsTheDocumentWritersTextOfItsPayload) {
  // Payloads as this program seals them, and as another writer might have:
  // escaped, spaced, reordered or in the array form.
  const std::string payloads[] = {
      R"({"filename":"a.pdf","file_data":"JVBERi0=","file_size":5,"mime_type":"application/pdf","notes":null})",
      R"({"filename":"q\"\\\u0001 \u00e9","file_data":"QQ==","file_size":1,"mime_type":"","notes":"n\n"})",
      R"({ "filename" : "a", "file_data" : "QQ==", "file_size" : 1, "mime_type" : "", "notes" : null })",
      R"({"notes":"x","mime_type":"m","file_size":2,"file_data":"Q\/Q=","filename":"b"})",
      R"(["c","QUI=",2,"",null])",
  };
  int n = 0;
  for (const auto& payload : payloads) {
    const std::string id = "doc" + std::to_string(n++);
    std::string envelope;
    records::write_encrypted_data_json(envelope,
                                       *testing::master_manager().encrypt(std::string_view(payload)));
    insert({.id = sql_quote(id), .item_type = "'\"Document\"'", .encrypted_data = sql_quote(envelope)});
    std::string expected;
    // The expected text is the payload parsed and then rewritten by the document writer. Whatever
    // layout was sealed, decrypt_document_with_id must return that one written form.
    records::write_document_data_json(expected, records::parse_document_data_json(payload).value());

    auto document = db().decrypt_document_with_id(id);
    ASSERT_TRUE(document.has_value()) << payload << ": " << document.error().display();
    EXPECT_EQ(document->take_json(), expected) << payload;
  }
}

TEST_F(ItemsTest, WithoutAManagerNothingIsSealedOrOpened) {
  // The Database now has no manager, so sealing and opening must both fail.
  db().clear_crypto();
  auto created = db().create_item("t", ItemType::Note, records::NoteData{"x", false});
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().display(), "Encryption error: Encryption failed: Crypto manager not initialized");
  // A failed create leaves no row behind.
  EXPECT_EQ(raw_sql(file_, "SELECT COUNT(*) FROM vault_items")[0][0], "0");

  // get_item only maps columns and does not open the envelope, so a planted row still reads
  // without a manager.
  insert({});
  auto item = db().get_item("id");
  ASSERT_TRUE(item.has_value());
  auto opened = db().decrypt_item(*item, PayloadKind::Note);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().display(), "Encryption error: Decryption failed: Crypto manager not initialized");
  auto by_id = db().decrypt_item_with_id("id", PayloadKind::Note);
  ASSERT_FALSE(by_id.has_value());
  EXPECT_EQ(by_id.error().display(), opened.error().display());
  // An id that is not there is told first, as get_item tells it.
  auto missing = db().decrypt_item_with_id("nowhere", PayloadKind::Note);
  ASSERT_FALSE(missing.has_value());
  // The lookup comes before the manager check. An absent id gives get_item's "Item not found", not
  // the missing-manager message.
  EXPECT_EQ(missing.error().display(), db().get_item("nowhere").error().display());
}

TEST_F(ItemsTest, DecryptReadsThePayloadKindAskedFor) {
  auto item =
      db().create_item("p", ItemType::Password, records::PasswordData{"u", "p", std::nullopt, std::nullopt});
  ASSERT_TRUE(item.has_value());
  // The envelope opens with the right key, but the payload is read as a note. A kind mismatch is
  // reported as a Query error, while a wrong key below is an Encryption error.
  auto as_note = db().decrypt_item(*item, PayloadKind::Note);
  ASSERT_FALSE(as_note.has_value());
  EXPECT_EQ(as_note.error().kind(), DatabaseError::Kind::Query);
  EXPECT_TRUE(as_note.error().display().starts_with("Query execution failed: ")) << as_note.error().display();

  auto other = crypto::CryptoManager::create(testing::kOtherPassword);
  ASSERT_TRUE(other.has_value());
  db().set_crypto(*other);
  auto wrong_key = db().decrypt_item(*item, PayloadKind::Password);
  ASSERT_FALSE(wrong_key.has_value());
  EXPECT_EQ(wrong_key.error().kind(), DatabaseError::Kind::Encryption);
  auto wrong_key_by_id = db().decrypt_item_with_id(item->id, PayloadKind::Password);
  ASSERT_FALSE(wrong_key_by_id.has_value());
  // Decrypting by id must give the same text as reading the item and then decrypting it, for a
  // wrong key as for a wrong kind.
  EXPECT_EQ(wrong_key_by_id.error().display(), wrong_key.error().display());

  db().set_crypto(testing::master_manager());
  auto as_note_by_id = db().decrypt_item_with_id(item->id, PayloadKind::Note);
  ASSERT_FALSE(as_note_by_id.has_value());
  EXPECT_EQ(as_note_by_id.error().display(), as_note.error().display());
}

TEST_F(ItemsTest, GetOfAnUnknownIdIsItemNotFound) {
  insert({});
  // Ids match exactly: "ID" and "id " differ from the stored 'id' by case and by a trailing space.
  for (const char* id : {"missing", "", "ID", "id "}) {
    auto item = db().get_item(id);
    ASSERT_FALSE(item.has_value()) << id;
    EXPECT_EQ(item.error().display(), "Item not found") << id;
  }
}

TEST_F(ItemsTest, ListsAreNewestFirstAndReadBothTypeForms) {
  // An empty table lists as an empty vector, not an error.
  EXPECT_EQ(db().get_all_items().value(), std::vector<records::VaultItem>{});
  insert({.id = "'1'",
          .title = "'old'",
          .item_type = "'Password'",
          .updated_at = "'2023-01-01T00:00:00+00:00'"});
  insert(
      {.id = "'2'", .title = "'new'", .item_type = "'Note'", .updated_at = "'2025-01-01T00:00:00.5+00:00'"});
  insert({.id = "'3'",
          .title = "'mid'",
          .item_type = "'\"Document\"'",
          .updated_at = "'2024-06-01T00:00:00+00:00'"});

  auto all = db().get_all_items();
  ASSERT_TRUE(all.has_value()) << all.error().display();
  // Newest updated_at first. The rows were inserted old, new, mid, so the order comes from
  // updated_at and not from insertion.
  EXPECT_EQ(titles(*all), (std::vector<std::string>{"new", "mid", "old"}));
  EXPECT_EQ((*all)[0].item_type, ItemType::Note);
  EXPECT_EQ((*all)[1].item_type, ItemType::Document);
  EXPECT_EQ((*all)[2].item_type, ItemType::Password);
  EXPECT_EQ((*all)[0].updated_at, (records::Timestamp{1735689600, 500'000'000}));
  EXPECT_EQ(db().get_item("2")->item_type, ItemType::Note);

  auto found = db().search_items("");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, *all);
}

// The listings keep SQLite's own ORDER BY updated_at DESC to the row: ties
// in the table's order, whatever order the rows were written and deleted in.
TEST_F(ItemsTest, ListingsAreInSqlitesOrderOfUpdatedAtTiesIncluded) {
  // Three times for 300 rows, so about 100 rows tie on each time. The tie order then depends
  // entirely on how SQLite sorts.
  const char* const kTimes[] = {"'2024-01-01T00:00:00+00:00'", "'2024-01-01T00:00:00.5+00:00'",
                                "'2023-12-31T23:59:59+00:00'"};
  std::string rows = "BEGIN;";
  for (int i = 0; i < 300; ++i) {
    // 7919 shares no factor with 300, so n takes every value from 0 to 299 exactly once, in a
    // shuffled order.
    const int n = (i * 7919) % 300;
    rows += insert_statement({.id = "'id" + std::to_string(n) + "'",
                              .title = n % 2 != 0 ? "'odd'" : "'even'",
                              .updated_at = kTimes[n % 3]});
  }
  rows += "DELETE FROM vault_items WHERE id LIKE 'id1%';";
  for (int n = 0; n < 20; ++n) {
    rows += insert_statement({.id = "'again" + std::to_string(n) + "'", .updated_at = kTimes[n % 3]});
  }
  raw_sql(file_, rows + "COMMIT;");

  auto ids_in_order = [&](const std::string& where) {
    std::vector<std::string> ids;
    for (const Row& row : raw_sql(file_, "SELECT id FROM vault_items " + where + " ORDER BY updated_at DESC"))
      ids.push_back(*row[0]);
    return ids;
  };
  auto ids_of = [](const std::vector<records::VaultItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
  };
  auto ids_of_text = [](const std::string& text) {
    std::vector<std::string> ids;
    // Pulls each "id":"…" value out of the listing text in order. This works because the ids and
    // titles used here contain no quotes.
    for (const std::regex id(R"re("id":"([^"]*)")re");
         const auto& match :
         std::ranges::subrange(std::sregex_iterator(text.begin(), text.end(), id), std::sregex_iterator())) {
      ids.push_back(match[1]);
    }
    return ids;
  };
  const auto all = ids_in_order("");
  ASSERT_EQ(all.size(), 209u);
  EXPECT_EQ(ids_of(db().get_all_items().value()), all);
  EXPECT_EQ(ids_of_text(db().get_all_items_json().value()), all);
  // Search is expected to match the title or the tags column as text. Only the 'odd' titles
  // contain "od"; 'even' and the stored '[]' do not.
  const auto odd = ids_in_order("WHERE title LIKE '%od%' OR tags LIKE '%od%'");
  EXPECT_EQ(ids_of(db().search_items("od").value()), odd);
  EXPECT_EQ(ids_of_text(db().search_items_json("od").value()), odd);

  // Written one after another, the rows list in the table's order backwards.
  std::string in_time_order = "DELETE FROM vault_items;";
  for (int n = 0; n < 30; ++n) {
    in_time_order +=
        insert_statement({.id = "'t" + std::to_string(n) + "'",
                          .title = n % 2 != 0 ? "'odd'" : "'even'",
                          .updated_at = "'2024-02-10T00:" + std::to_string(10 + n) + ":00+00:00'"});
  }
  // The times 00:10 to 00:39 rise with n, so t29 has the latest time and comes first.
  raw_sql(file_, in_time_order);
  ASSERT_EQ(ids_in_order("").front(), "t29");
  EXPECT_EQ(ids_of(db().get_all_items().value()), ids_in_order(""));
  EXPECT_EQ(ids_of_text(db().get_all_items_json().value()), ids_in_order(""));
  const auto odd_now = ids_in_order("WHERE title LIKE '%od%' OR tags LIKE '%od%'");
  // Of the 30 rows, the 15 with odd n have the title 'odd'.
  EXPECT_EQ(odd_now.size(), 15u);
  EXPECT_EQ(ids_of(db().search_items("od").value()), odd_now);
  EXPECT_EQ(ids_of_text(db().search_items_json("od").value()), odd_now);
}

// A row that does not map fails a listing when SQLite's order reaches it
// first, across values of every kind.
TEST_F(ItemsTest, ListingsFailOnTheFirstUnreadableRowInSqlitesOrder) {
  loosen_items_table();
  insert({.id = "'good'"});
  // One value of each SQLite storage class: BLOB, text that is not a time, REAL, INTEGER and NULL.
  // SQLite orders NULL, then numbers, then text, then BLOBs ascending, so under DESC the BLOB row
  // comes first, 'zzz' sorts above the good row's time, and NULL comes last.
  const char* const kUpdatedAt[] = {"X'00'", "'zzz'", "7.5", "7", "NULL"};
  for (std::size_t i = 0; i < std::size(kUpdatedAt); ++i) {
    insert({.id = "'bad" + std::to_string(i) + "'", .updated_at = kUpdatedAt[i]});
  }
  for (std::size_t i = 0; i < std::size(kUpdatedAt); ++i) {
    // The first row in SQLite's order that get_item cannot map either.
    std::optional<std::string> failing;
    std::string expected;
    // Rows that get_item can map are skipped, so the expected failure is the first unmappable row
    // in SQLite's order, whichever kind it is.
    for (const Row& row : raw_sql(file_, "SELECT id FROM vault_items ORDER BY updated_at DESC")) {
      auto one = db().get_item(*row[0]);
      if (one) continue;
      failing = *row[0];
      expected = one.error().display();
      break;
    }
    ASSERT_TRUE(failing.has_value());
    SCOPED_TRACE(*failing);
    // Each listing must stop at that same row and report get_item's text for it.
    EXPECT_EQ(db().get_all_items().error().display(), expected);
    EXPECT_EQ(db().get_all_items_json().error().display(), expected);
    EXPECT_EQ(db().search_items("").error().display(), expected);
    // Deleting the failing row moves the next bad row to the front, so each pass checks a
    // different value kind. After five passes only 'good' is left.
    raw_sql(file_, "DELETE FROM vault_items WHERE id = " + sql_quote(*failing));
  }
  EXPECT_EQ(db().get_all_items().value().size(), 1u);
}

TEST_F(ItemsTest, ListingTextsAreTheItemWritersTextsOfTheListedItems) {
  const auto envelope =
      *testing::master_manager().encrypt(std::string_view(R"({"content":"a/b","is_markdown":false})"));
  std::string escaped_data;
  for (char c : envelope.data) escaped_data += c == '/' ? std::string("\\/") : std::string(1, c);
  // Rows as other writers, old versions or hand edits may have left them:
  // every stored form that reads, and the written form it must come out in.
  const RawItem rows[] = {
      {.title = "'quote \" back\\slash'"},
      {.title = "'tab\tline\nfeed' || char(1) || char(31) || char(127)"},
      {.title = "'Ärger – 日本 🔑'", .tags = "'[\"ünï\",\"a\\\"b\",\"\\u00e9\\n\"]'"},
      {.title = "''", .item_type = "'Password'", .tags = "'not a list'"},
      {.item_type = "'Document'", .tags = "'[1]'"},
      {.tags = "' [ \"spaced\" ] '"},
      {.item_type = "'\"\\u004eote\"'"},
      {.encrypted_data =
           sql_quote(R"({ "nonce" : ")" + envelope.nonce + R"(" , "data" : ")" + escaped_data + R"(" })")},
      {.encrypted_data = sql_quote(R"([")" + envelope.data + R"(",")" + envelope.nonce + R"("])")},
      {.encrypted_data = sql_quote(R"({"data":")" + envelope.data + R"(","nonce":")" + envelope.nonce +
                                   R"(","extra":[1,{"x":null}]})")},
      {.created_at = "'2024-05-01T12:30:00.5+02:30'", .updated_at = "'2024-05-01T09:00:00.123456-01:15'"},
      {.created_at = "'0000-01-01T00:00:00+00:00'", .updated_at = "'9999-12-31T23:59:59.999999999+00:00'"},
      {.created_at = "'2024-05-01t10:00:00Z'", .updated_at = "'2024-05-01T10:00:00.100000000+00:00'"},
  };
  int n = 0;
  // Each row is taken by value so the loop can set its id without touching the array.
  for (RawItem row : rows) {
    row.id = sql_quote("row " + std::to_string(n++));
    insert(row);
  }
  // One item written by this program, so the listings mix created and planted rows.
  const auto item = db().create_item("made here", ItemType::Note, records::NoteData{"x", true});
  ASSERT_TRUE(item.has_value()) << item.error().display();

  auto items_text = [](const std::vector<records::VaultItem>& items) {
    std::string out;
    records::write_vault_items_json(out, items);
    return out;
  };
  auto all = db().get_all_items();
  ASSERT_TRUE(all.has_value()) << all.error().display();
  ASSERT_EQ(all->size(), std::size(rows) + 1);
  auto all_text = db().get_all_items_json();
  ASSERT_TRUE(all_text.has_value()) << all_text.error().display();
  // The JSON listing must equal the item writer's text of the struct listing, whatever form each
  // row was stored in.
  EXPECT_EQ(*all_text, items_text(*all));
  // Queries that match everything, one title, a non-ASCII letter, nothing, and a pattern around a
  // quote character.
  for (const char* query : {"", "row 1", "Ä", "zebra", "%\"%"}) {
    auto found = db().search_items(query);
    ASSERT_TRUE(found.has_value()) << query;
    auto found_text = db().search_items_json(query);
    ASSERT_TRUE(found_text.has_value()) << query << ": " << found_text.error().display();
    EXPECT_EQ(*found_text, items_text(*found)) << query;
  }

  raw_sql(file_, "DELETE FROM vault_items");
  // With no rows, both JSON listings are the empty array text.
  EXPECT_EQ(db().get_all_items_json().value(), "[]");
  EXPECT_EQ(db().search_items_json("").value(), "[]");
}

TEST_F(ItemsTest, TimesWithAnyOffsetReadAsUtc) {
  insert({.created_at = "'2024-05-01T12:30:00+02:30'", .updated_at = "'2024-05-01T09:00:00.123-01:15'"});
  auto item = db().get_item("id");
  ASSERT_TRUE(item.has_value()) << item.error().display();
  // The +02:30 offset is taken off, so 12:30 reads as 10:00 UTC.
  EXPECT_EQ(item->created_at, (records::Timestamp{1714557600, 0}));
  // 09:00 at -01:15 is 10:15 UTC, 900 seconds after the created time, and the .123 fraction
  // becomes 123'000'000 nanoseconds.
  EXPECT_EQ(item->updated_at, (records::Timestamp{1714558500, 123'000'000}));
}

// Tags that are not a JSON array of strings read as empty tags rather than failing the row.
TEST_F(ItemsTest, TagsThatDoNotReadAsAListOfTextsAreEmpty) {
  struct Case {
    std::string stored;
    std::vector<std::string> tags;
  } cases[] = {
      {"'[\"work\",\"ünï\"]'", {"work", "ünï"}},
      {"'not json'", {}},
      {"'[1,2]'", {}},
      {"'{\"a\":1}'", {}},
      {"''", {}},
      {"CAST(X'5B2241FF42225D' AS TEXT)", {}},  // ["A\xFFB"]
  };
  // The table is cleared on each pass so the fixed id 'id' can be inserted again.
  for (const auto& c : cases) {
    raw_sql(file_, "DELETE FROM vault_items");
    insert({.tags = c.stored});
    auto item = db().get_item("id");
    ASSERT_TRUE(item.has_value()) << c.stored << ": " << item.error().display();
    EXPECT_EQ(item->tags, c.tags) << c.stored;
  }
}

TEST_F(ItemsTest, UnreadableRowsFailEveryReadWithTheirMessage) {
  // The loose table lets the NULL, BLOB and INTEGER values below be stored at all.
  loosen_items_table();
  struct Case {
    RawItem row;
    std::string message;  // the whole display text, or its start when it ends in "…"
  } cases[] = {
      {{.item_type = "'note'"}, "Query execution failed: Unknown item_type: note"},
      {{.item_type = "''"}, "Query execution failed: Unknown item_type: "},
      {{.item_type = "'Note '"}, "Query execution failed: Unknown item_type: Note "},
      {{.item_type = "'\"note\"'"}, "Query execution failed: Failed to parse item_type JSON: …"},
      {{.item_type = "'\"'"}, "Query execution failed: Failed to parse item_type JSON: …"},
      {{.item_type = "NULL"},
       "Query execution failed: column \"item_type\" holds NULL where TEXT is expected"},
      {{.item_type = "X'4E6F7465'"},
       "Query execution failed: column \"item_type\" holds a BLOB where TEXT is expected"},
      {{.encrypted_data = "'{}'"}, "Query execution failed: Failed to parse encrypted_data: …"},
      {{.encrypted_data = "'nope'"}, "Query execution failed: Failed to parse encrypted_data: …"},
      {{.encrypted_data = "NULL"}, "Query execution failed: column \"encrypted_data\" holds NULL …"},
      {{.created_at = "'2024-05-01'"}, "Query execution failed: Failed to parse created_at: …"},
      {{.created_at = "NULL"}, "Query execution failed: column \"created_at\" holds NULL …"},
      {{.updated_at = "'yesterday'"}, "Query execution failed: Failed to parse updated_at: …"},
      {{.updated_at = "7"}, "Query execution failed: column \"updated_at\" holds an INTEGER …"},
      {{.tags = "NULL"}, "Query execution failed: column \"tags\" holds NULL …"},
      {{.id = "NULL"}, "Query execution failed: column \"id\" holds NULL …"},
      {{.title = "X'00'"}, "Query execution failed: column \"title\" holds a BLOB …"},
      // Bytes 41 FF 42 stored as text: what goes out must be UTF-8.
      {{.title = "CAST(X'41FF42' AS TEXT)"},
       "Query execution failed: column \"title\" holds text that is not UTF-8"},
      {{.id = "CAST(X'41FF42' AS TEXT)"},
       "Query execution failed: column \"id\" holds text that is not UTF-8"},
      {{.item_type = "CAST(X'4EFF' AS TEXT)"},
       "Query execution failed: column \"item_type\" holds text that is not UTF-8"},
      {{.encrypted_data = "CAST(X'7B2264617461223A2241FF42222C226E6F6E6365223A2241227D' AS TEXT)"},
       "Query execution failed: Failed to parse encrypted_data: …"},
      // Columns are read in a fixed order: the type before the title.
      {{.title = "NULL", .item_type = "'bogus'"}, "Query execution failed: Unknown item_type: bogus"},
  };
  auto matches = [](const std::string& display, const std::string& expected) {
    // The ellipsis is a multi-byte UTF-8 sequence, so its byte size is cut off before the prefix
    // compare, not a single character.
    constexpr std::string_view kEllipsis = "…";
    if (!expected.ends_with(kEllipsis)) return display == expected;
    return display.starts_with(expected.substr(0, expected.size() - kEllipsis.size()));
  };
  for (const auto& c : cases) {
    raw_sql(file_, "DELETE FROM vault_items");
    // A readable row sits beside the bad one, so a listing fails because of the bad row alone.
    insert({.id = "'good'"});
    RawItem bad = c.row;
    // A case that keeps the default id is renamed 'bad' so it can be fetched alone below. Cases
    // that set id themselves, to NULL or to text that is not UTF-8, keep it, and the single-item
    // checks then do not run.
    if (bad.id == "'id'") bad.id = "'bad'";
    insert(bad);

    auto all = db().get_all_items();
    ASSERT_FALSE(all.has_value()) << c.message;
    EXPECT_EQ(all.error().kind(), DatabaseError::Kind::Query);
    // Each listing must fail as a Query error with that case's message, not skip the row.
    EXPECT_TRUE(matches(all.error().display(), c.message)) << all.error().display();

    auto found = db().search_items("");
    ASSERT_FALSE(found.has_value()) << c.message;
    EXPECT_TRUE(matches(found.error().display(), c.message)) << found.error().display();

    // The listings written straight from the rows fail with the very same text.
    for (const auto& text : {db().get_all_items_json(), db().search_items_json("")}) {
      ASSERT_FALSE(text.has_value()) << c.message;
      // The JSON listings must fail with exactly the struct listing's text.
      EXPECT_EQ(text.error().display(), all.error().display());
    }

    if (bad.id == "'bad'") {
      auto one = db().get_item("bad");
      ASSERT_FALSE(one.has_value()) << c.message;
      EXPECT_TRUE(matches(one.error().display(), c.message)) << one.error().display();
      EXPECT_TRUE(db().get_item("good").has_value());
      auto opened = db().decrypt_item_with_id("bad", PayloadKind::Note);
      ASSERT_FALSE(opened.has_value()) << c.message;
      // Decrypting by id reports the same mapping failure as get_item, before any decryption is
      // tried.
      EXPECT_EQ(opened.error().display(), one.error().display());
      EXPECT_TRUE(db().decrypt_item_with_id("good", PayloadKind::Note).has_value());
    }
  }
}

TEST_F(ItemsTest, SearchMatchesTitleOrTagsTextAsAnUnescapedLikePattern) {
  insert({.id = "'a'", .title = "'Alpha note'", .updated_at = "'2024-01-03T00:00:00+00:00'"});
  insert({.id = "'b'",
          .title = "'beta 100%'",
          .updated_at = "'2024-01-02T00:00:00+00:00'",
          .tags = "'[\"work\"]'"});
  // The title begins with a non-ASCII capital, so case folding can be seen to stop at ASCII.
  insert({.id = "'c'", .title = "'ÄPFEL'", .updated_at = "'2024-01-01T00:00:00+00:00'"});
  const std::vector<std::string> everything = {"Alpha note", "beta 100%", "ÄPFEL"};
  struct Case {
    std::string query;
    std::vector<std::string> titles;
  } cases[] = {
      {"", everything},
      {"%", everything},
      {"_", everything},
      {"[", everything},  // every stored tag list starts with it
      {"]", everything},
      {"ALPHA", {"Alpha note"}},
      {"al_ha", {"Alpha note"}},
      {"e%a", {"beta 100%"}},
      {"work", {"beta 100%"}},
      {"WORK", {"beta 100%"}},
      {"\"w", {"beta 100%"}},
      {"ÄPFEL", {"ÄPFEL"}},
      {"äpfel", {}},  // only ASCII letters fold
      {"'; DROP TABLE vault_items; --", {}},
      {"zebra", {}},
  };
  for (const auto& c : cases) {
    auto found = db().search_items(c.query);
    ASSERT_TRUE(found.has_value()) << c.query << ": " << found.error().display();
    EXPECT_EQ(titles(*found), c.titles) << c.query;
  }
  EXPECT_EQ(raw_sql(file_, "SELECT COUNT(*) FROM vault_items")[0][0], "3");
}

TEST_F(ItemsTest, OverlongSearchFailsOnlyWhenThereIsARowToMatch) {
  // On an empty table no row is compared against the pattern, so this query succeeds.
  const std::string query(49'999, 'q');
  auto on_empty = db().search_items(query);
  ASSERT_TRUE(on_empty.has_value()) << on_empty.error().display();
  EXPECT_TRUE(on_empty->empty());

  insert({});
  // 49,998 characters is the longest query that passes once a row exists; one more q is refused
  // with SQLite's pattern message.
  auto longest_allowed = db().search_items(std::string(49'998, 'q'));
  ASSERT_TRUE(longest_allowed.has_value()) << longest_allowed.error().display();
  auto too_long = db().search_items(query);
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().display(), "Query execution failed: LIKE or GLOB pattern too complex");
}

TEST_F(ItemsTest, DeleteRemovesOnlyThatRowAndAnUnknownIdSucceeds) {
  insert({.id = "'keep'"});
  insert({.id = "'gone'"});
  // A repeated delete, an absent id and an empty id all succeed, and only 'gone' is removed.
  for (const char* id : {"gone", "gone", "nothing", ""}) {
    EXPECT_TRUE(db().delete_item(id).has_value()) << id;
  }
  EXPECT_EQ(db().get_item("gone").error().display(), "Item not found");
  EXPECT_TRUE(db().get_item("keep").has_value());
  EXPECT_EQ(db().count_items(), 1);
}

TEST_F(ItemsTest, StatementFailuresCarrySqliteText) {
  insert({});
  auto item = db().get_item("id");
  ASSERT_TRUE(item.has_value());
  // With the table dropped, every statement fails inside SQLite and must carry its message text.
  raw_sql(file_, "DROP TABLE vault_items");
  const std::string expected = "Query execution failed: no such table: vault_items";

  auto error_of = [](const auto& result) {
    return result ? std::string("<success>") : result.error().display();
  };
  EXPECT_EQ(error_of(db().create_item("t", ItemType::Note, records::NoteData{})), expected);
  EXPECT_EQ(error_of(db().get_all_items()), expected);
  EXPECT_EQ(error_of(db().search_items("x")), expected);
  EXPECT_EQ(error_of(db().get_all_items_json()), expected);
  EXPECT_EQ(error_of(db().search_items_json("x")), expected);
  EXPECT_EQ(error_of(db().delete_item("id")), expected);
  EXPECT_EQ(error_of(db().get_stats()), expected);
  EXPECT_EQ(error_of(db().count_items()), expected);
  // Reading one item turns every failure into the one answer users see.
  EXPECT_EQ(error_of(db().get_item("id")), "Item not found");
}

TEST_F(ItemsTest, StatsOfAnEmptyVaultAreZeroWithNoLastAccess) {
  auto stats = db().get_stats();
  ASSERT_TRUE(stats.has_value()) << stats.error().display();
  // A default VaultStats has zero counts and no last access time.
  EXPECT_EQ(*stats, records::VaultStats{});
}

TEST_F(ItemsTest, StatsCountBothTypeFormsAndUnknownTypesOnlyInTheTotal) {
  insert({.id = "'1'", .item_type = "'\"Note\"'", .updated_at = "'2024-01-01T00:00:00+00:00'"});
  insert({.id = "'2'", .item_type = "'Note'", .updated_at = "'2024-03-01T00:00:00+00:00'"});
  insert({.id = "'3'", .item_type = "'\"Password\"'"});
  insert({.id = "'4'", .item_type = "'Document'"});
  // A lowercase type counts toward the total only, and its 3-byte 'abc' payload adds to the
  // storage size.
  insert({.id = "'5'",
          .item_type = "'note'",
          .encrypted_data = "'abc'",
          .updated_at = "'2025-02-03T04:05:06.7+00:00'"});

  auto stats = db().get_stats();
  ASSERT_TRUE(stats.has_value()) << stats.error().display();
  EXPECT_EQ(stats->total_items, 5);
  EXPECT_EQ(stats->notes_count, 2);
  EXPECT_EQ(stats->passwords_count, 1);
  EXPECT_EQ(stats->documents_count, 1);
  // Rows 1 to 4 share the default sealed envelope, so storage is four times its length plus the 3
  // bytes of 'abc'.
  EXPECT_EQ(stats->total_storage_bytes, static_cast<std::int64_t>(4 * sealed_note_json().size() + 3));
  // The latest updated_at belongs to row 5, whose .7 fraction becomes 700'000'000 nanoseconds.
  EXPECT_EQ(stats->last_accessed, (records::Timestamp{1738555506, 700'000'000}));
}

TEST_F(ItemsTest, StatsWithAnUnreadableLatestTimeFail) {
  // A time that does not parse in the newest row fails the stats instead of being skipped.
  insert({.updated_at = "'not a time'"});
  auto stats = db().get_stats();
  ASSERT_FALSE(stats.has_value());
  EXPECT_TRUE(stats.error().display().starts_with("Query execution failed: Failed to parse last_accessed: "))
      << stats.error().display();
}

TEST_F(ItemsTest, OperationsFromManyThreadsAtOnceAllSucceed) {
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < 4; ++t) {
    // Four threads share one Database and run create, get, list and stats together. Failures are
    // counted atomically because every thread adds to the same counter.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        auto item = db().create_item("t" + std::to_string(t), ItemType::Note, records::NoteData{"x", false});
        if (!item || !db().get_item(item->id) || !db().get_all_items() || !db().get_stats()) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // 4 threads times 5 creates gives 20 rows.
  EXPECT_EQ(db().count_items(), 20);
}

TEST_F(ItemsTest, InsertStoresAnItemAsItIsAndRefusesAStoredId) {
  insert({.id = "'dup'", .title = "'original'"});
  const auto envelope = records::parse_encrypted_data_json(sealed_note_json()).value();
  const records::VaultItem copy{
      .id = "dup",
      .title = "copy",
      .item_type = ItemType::Password,
      .encrypted_data = envelope,
      .created_at = {1577836800, 0},
      .updated_at = {1577923200, 250'000'000},
      .tags = {"x", "y\"z"},
  };
  // insert_item answers true or false inside the expected: false means the id was already stored.
  auto duplicate = db().insert_item(copy);
  ASSERT_TRUE(duplicate.has_value()) << duplicate.error().display();
  EXPECT_FALSE(*duplicate);
  // The refused copy leaves the stored row as it was.
  EXPECT_EQ(db().get_item("dup")->title, "original");

  auto fresh_item = copy;
  fresh_item.id = "fresh";
  auto fresh = db().insert_item(fresh_item);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().display();
  EXPECT_TRUE(*fresh);
  // A fresh id is stored with its caller's times and tags unchanged, and reads back equal.
  EXPECT_EQ(db().get_item("fresh").value(), fresh_item);
  // The columns in the encodings a created item's row has.
  EXPECT_EQ(raw_sql(file_,
                    "SELECT title, item_type, encrypted_data, created_at, updated_at, tags FROM vault_items "
                    "WHERE id = 'fresh'"),
            (std::vector<Row>{{"copy", "\"Password\"", sealed_note_json(), "2020-01-01T00:00:00+00:00",
                               "2020-01-02T00:00:00.250+00:00", "[\"x\",\"y\\\"z\"]"}}));
}

TEST_F(ItemsTest, InsertFailuresOtherThanTheIdCarrySqliteText) {
  // A second unique column: its refusal is not a stored id, so it is an error.
  loosen_items_table();
  // A second unique column, so an insert can be refused for something other than its id.
  raw_sql(file_, "CREATE UNIQUE INDEX one_title ON vault_items (title)");
  insert({.id = "'a'", .title = "'same'"});
  auto item = db().get_item("a").value();
  item.id = "b";
  auto inserted = db().insert_item(item);
  ASSERT_FALSE(inserted.has_value());
  EXPECT_EQ(inserted.error().display(),
            "Query execution failed: UNIQUE constraint failed: vault_items.title");

  raw_sql(file_, "DROP TABLE vault_items");
  // A missing table is also an error, not a false answer.
  auto missing = db().insert_item(item);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "Query execution failed: no such table: vault_items");
}

}  // namespace
}  // namespace velloran::database
