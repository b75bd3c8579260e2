/*
 * Tests the vault Database layer on real SQLite files. Opening a url_of address on an empty file
 * creates the two tables with exact schema text, reopening changes no byte, and missing files,
 * bare paths and non-database files map to Connection or Query errors. Passwords are checked
 * against a metadata verifier row in current or old form or, with no row, by decrypting the first
 * sealed item; ensure_password_hash writes or upgrades that row but leaves a row of another
 * password alone. A one-step build or NewVault start then finish must match open plus ensure, and
 * a failed or abandoned build leaves the file untouched.
 */
#include "database/database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "crypto/key_derivation.h"
#include "crypto/password_verifier.h"
#include "records/json_reader.h"
#include "records/json_writer.h"
#include "vault_files.h"

namespace velloran::database {
namespace {

using testing::kMasterPassword;
using testing::kOtherPassword;
using testing::raw_sql;
using testing::TempFolder;
using testing::url_of;

// A table's schema text as SQLite keeps it in the file, the form that other
// versions of this program write and read back: one column a line, indented
// by 16 spaces, the closing parenthesis by 12.
std::string schema_text(const std::string& table, std::initializer_list<const char*> columns) {
  // Example: schema_text("t", {"a", "b"}) gives "CREATE TABLE t (", a newline, 16 spaces and "a,",
  // a newline, 16 spaces and "b", a newline, then 12 spaces and ")".
  std::string text = "CREATE TABLE " + table + " (";
  const char* separator = "\n";
  for (const char* column : columns) {
    text.append(separator).append(16, ' ').append(column);
    // The first column gets a bare newline and later ones a comma before theirs, so no trailing
    // comma is left.
    separator = ",\n";
  }
  return text.append("\n").append(12, ' ').append(")");
}

const std::string kItemsSchema =
    schema_text("vault_items", {"id TEXT PRIMARY KEY", "title TEXT NOT NULL", "item_type TEXT NOT NULL",
                                "encrypted_data TEXT NOT NULL", "created_at TEXT NOT NULL",
                                "updated_at TEXT NOT NULL", "tags TEXT NOT NULL"});
const std::string kMetadataSchema =
    schema_text("vault_metadata", {"key TEXT PRIMARY KEY", "value TEXT NOT NULL"});

std::string old_form_verifier(const char* password) {
  // The old form stores the derived key itself in base64; the current form is whatever
  // crypto::password_verifier returns.
  return crypto::base64_encode(crypto::derive_key(password).bytes());
}

std::string stored_verifier(const std::filesystem::path& file) {
  auto rows = raw_sql(file, "SELECT value FROM vault_metadata");
  // Anything but one non-NULL row becomes a marker such as <0 rows>, which can never equal a real
  // verifier and shows the count when a check fails.
  return rows.size() == 1 && rows[0][0] ? *rows[0][0] : "<" + std::to_string(rows.size()) + " rows>";
}

class DatabaseTest : public ::testing::Test {
 protected:
  // An empty file, as vault creation makes it before opening.
  void SetUp() override { raw_sql(file_, ""); }

  Database open_vault() {
    auto database = Database::open(url_of(file_));
    EXPECT_TRUE(database.has_value()) << (database ? "" : database.error().display());
    return std::move(*database);
  }

  // A row sealed under the master password, written as an item insert would.
  void store_sealed_item(const char* id) {
    // Encrypts a note body with the shared master manager and stores its JSON envelope, so a check
    // with no verifier row has an item to decrypt.
    auto envelope =
        *testing::master_manager().encrypt(std::string_view(R"({"content":"x","is_markdown":false})"));
    std::string json;
    records::write_encrypted_data_json(json, envelope);
    // Values follow kItemsSchema's column order: id, title, item_type as a JSON string, the
    // envelope, two timestamps and an empty tag list.
    raw_sql(file_, std::string("INSERT INTO vault_items VALUES ('") + id + "', 't', '\"Note\"', '" + json +
                       "', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00', '[]')");
  }

  [[nodiscard]] std::string file_bytes() const {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  TempFolder folder_;
  std::filesystem::path file_ = folder_.file("vault.db");
};

TEST_F(DatabaseTest, OpenCreatesExactlyTheTwoTables) {
  auto database = open_vault();
  auto schema = raw_sql(file_, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  ASSERT_EQ(schema.size(), 4u);  // two tables and the two primary-key indexes SQLite keeps for them
  EXPECT_EQ(schema[0], (testing::Row{"index", "sqlite_autoindex_vault_items_1", std::nullopt}));
  EXPECT_EQ(schema[1], (testing::Row{"index", "sqlite_autoindex_vault_metadata_1", std::nullopt}));
  EXPECT_EQ(schema[2], (testing::Row{"table", "vault_items", kItemsSchema}));
  EXPECT_EQ(schema[3], (testing::Row{"table", "vault_metadata", kMetadataSchema}));
  // The vault keeps SQLite's defaults here: user_version 0 and a rollback journal in delete mode.
  EXPECT_EQ(raw_sql(file_, "PRAGMA user_version")[0][0], "0");
  EXPECT_EQ(raw_sql(file_, "PRAGMA journal_mode")[0][0], "delete");
}

TEST_F(DatabaseTest, ReopeningAVaultChangesNotOneByte) {
  {
    auto database = open_vault();
    // The verifier row is written before the snapshot, so the second open has nothing left to add.
    ASSERT_TRUE(database.ensure_password_hash(kMasterPassword).has_value());
  }
  store_sealed_item("a");
  const auto before = file_bytes();
  {
    auto database = open_vault();
    // Opening and reading must write nothing, not even schema or header updates.
    EXPECT_EQ(database.count_items(), 1);
  }
  EXPECT_EQ(file_bytes(), before);
}

TEST_F(DatabaseTest, OpenRefusesAMissingFileWithoutCreatingIt) {
  const auto missing = folder_.file("nowhere.db");
  auto database = Database::open(url_of(missing));
  ASSERT_FALSE(database.has_value());
  EXPECT_EQ(database.error().kind(), DatabaseError::Kind::Connection);
  // display puts the kind's own text in front of SQLite's message.
  EXPECT_EQ(database.error().display(), "Database connection failed: unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(DatabaseTest, OpenRefusesAnAddressWithoutTheScheme) {
  auto database = Database::open(file_.string());
  ASSERT_FALSE(database.has_value());
  EXPECT_EQ(database.error().kind(), DatabaseError::Kind::Connection);
}

TEST_F(DatabaseTest, OpenOfAFileThatIsNoDatabaseIsAQueryError) {
  {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << std::string(1024, 'x');
  }
  auto database = Database::open(url_of(file_));
  ASSERT_FALSE(database.has_value());
  // 1024 bytes of x open as a connection but fail at the first query, so the failure is a Query
  // error, not a Connection one.
  EXPECT_EQ(database.error().display(), "Query execution failed: file is not a database");
}

TEST_F(DatabaseTest, TellsAFileWithoutAnyTableFromAVault) {
  struct Case {
    const char* what;
    void (*stage)(const std::filesystem::path& file);
    bool no_table;
  };
  // Each case starts from an empty file made by raw_sql and then stages its contents.
  // holds_no_table is true only for a database that has no table at all, including one whose
  // tables were all dropped.
  const Case cases[] = {
      {"zero length", [](const std::filesystem::path&) {}, true},
      {"header but no table",
       [](const std::filesystem::path& file) { raw_sql(file, "PRAGMA user_version = 3"); }, true},
      {"all tables dropped",
       [](const std::filesystem::path& file) { raw_sql(file, "CREATE TABLE t (x); DROP TABLE t"); }, true},
      {"the vault's tables", [](const std::filesystem::path& file) { (void)Database::open(url_of(file)); },
       false},
      {"a table of another program",
       [](const std::filesystem::path& file) { raw_sql(file, "CREATE TABLE t (x)"); }, false},
      {"no database at all",
       [](const std::filesystem::path& file) {
         std::ofstream(file, std::ios::binary) << std::string(1024, 'x');
       },
       false},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const auto file = folder.file("vault.db");
    raw_sql(file, "");
    c.stage(file);
    EXPECT_EQ(holds_no_table(file.string()), c.no_table) << c.what;
  }
  TempFolder folder;
  // A missing file answers false rather than counting as a file with no table.
  EXPECT_FALSE(holds_no_table(folder.file("missing.db").string()));
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing.db"))) << "the look created the file";
}

TEST_F(DatabaseTest, CurrentFormRowAcceptsOnlyItsPassword) {
  auto database = open_vault();
  ASSERT_TRUE(database.ensure_password_hash(kMasterPassword).has_value());
  // The stored row is exactly crypto::password_verifier of the password.
  EXPECT_EQ(stored_verifier(file_), crypto::password_verifier(kMasterPassword));
  EXPECT_EQ(database.verify_master_password(kMasterPassword), true);
  EXPECT_EQ(database.verify_master_password(kOtherPassword), false);
  // An empty password is rejected like any other wrong one.
  EXPECT_EQ(database.verify_master_password(""), false);
}

TEST_F(DatabaseTest, OldFormRowIsAcceptedAndUpgradedOnce) {
  auto database = open_vault();
  // Plants the old base64-of-key form while the database is already open.
  raw_sql(file_, "INSERT INTO vault_metadata VALUES ('password_hash', '" +
                     old_form_verifier(kMasterPassword) + "')");

  EXPECT_EQ(database.verify_master_password(kMasterPassword), true);
  EXPECT_EQ(database.verify_master_password(kOtherPassword), false);
  // ensure rewrites a matching old-form row into the current form, and the upgraded row still
  // accepts the password.
  ASSERT_TRUE(database.ensure_password_hash(kMasterPassword).has_value());
  EXPECT_EQ(stored_verifier(file_), crypto::password_verifier(kMasterPassword));
  EXPECT_EQ(database.verify_master_password(kMasterPassword), true);
}

TEST_F(DatabaseTest, EnsureLeavesARowOfAnotherPasswordAlone) {
  auto database = open_vault();
  ASSERT_TRUE(database.ensure_password_hash(kMasterPassword).has_value());
  const auto current = stored_verifier(file_);
  // Running ensure again, with the same password or another one, neither changes the row nor adds
  // a second.
  for (const char* password : {kMasterPassword, kOtherPassword}) {
    ASSERT_TRUE(database.ensure_password_hash(password).has_value());
    EXPECT_EQ(stored_verifier(file_), current) << password;
  }
  EXPECT_EQ(raw_sql(file_, "SELECT COUNT(*) FROM vault_metadata")[0][0], "1");
}

TEST_F(DatabaseTest, FileWithoutRowIsCheckedAgainstItsFirstItem) {
  auto database = open_vault();
  store_sealed_item("first");
  EXPECT_EQ(database.verify_master_password(kMasterPassword), true);
  EXPECT_EQ(database.verify_master_password(kOtherPassword), false);
  EXPECT_EQ(raw_sql(file_, "SELECT COUNT(*) FROM vault_metadata")[0][0], "0");  // checking wrote nothing

  // With no row present, ensure writes one in the current form.
  ASSERT_TRUE(database.ensure_password_hash(kMasterPassword).has_value());
  EXPECT_EQ(stored_verifier(file_), crypto::password_verifier(kMasterPassword));
}

TEST_F(DatabaseTest, FileWithoutRowOrItemsOpensForNoPassword) {
  auto database = open_vault();
  for (const char* password : {kMasterPassword, kOtherPassword, ""}) {
    // With neither a row nor an item there is nothing to check against, so every password, the
    // empty one included, is rejected.
    EXPECT_EQ(database.verify_master_password(password), false) << password;
  }
}

TEST_F(DatabaseTest, FirstItemThatIsNotAnEnvelopeIsAQueryError) {
  // The loose table is created before open, so open finds vault_items already there and NULL and
  // BLOB values can be stored in it.
  raw_sql(file_, testing::kLooseItemsTable);
  auto reader_text = [](const char* json) {
    // The expected messages come from the JSON reader itself, so the test follows its wording.
    return records::parse_encrypted_data_json(json).error().message;
  };
  struct Case {
    const char* value;
    std::string display;
  } cases[] = {
      {"'not json'", "Query execution failed: " + reader_text("not json")},
      {"'{\"data\":\"AAAA\"}'", "Query execution failed: " + reader_text(R"({"data":"AAAA"})")},
      {"NULL", "Query execution failed: column \"encrypted_data\" holds NULL where TEXT is expected"},
      {"X'7B7D'", "Query execution failed: column \"encrypted_data\" holds a BLOB where TEXT is expected"},
  };
  auto database = open_vault();
  for (const auto& c : cases) {
    // Each case replaces the only item, so the check always reads this case's value as the first
    // item.
    raw_sql(file_,
            std::string("DELETE FROM vault_items; INSERT INTO vault_items VALUES ('a','t','\"Note\"',") +
                c.value + ",'2024-01-01T00:00:00Z','2024-01-01T00:00:00Z','[]')");
    auto verified = database.verify_master_password(kMasterPassword);
    ASSERT_FALSE(verified.has_value()) << c.value;
    EXPECT_EQ(verified.error().kind(), DatabaseError::Kind::Query) << c.value;
    EXPECT_EQ(verified.error().display(), c.display);
  }
}

TEST_F(DatabaseTest, EnvelopeWithAWrongNonceLengthIsARejectedPassword) {
  raw_sql(file_, testing::kLooseItemsTable);
  raw_sql(file_,
          "INSERT INTO vault_items VALUES ('a','t','\"Note\"','{\"data\":\"AAAAAAAAAAAAAAAAAAAAAAAAAAAA\","
          "\"nonce\":\"AAAA\"}','2024-01-01T00:00:00Z','2024-01-01T00:00:00Z','[]')");
  auto database = open_vault();
  // The envelope parses but its nonce has the wrong length; such an item counts as a rejected
  // password, not as an error.
  EXPECT_EQ(database.verify_master_password(kMasterPassword), false);
}

TEST_F(DatabaseTest, VerifierValueThatIsNotTextIsAQueryError) {
  // A table without column types lets value hold NULL, a blob or an integer, none of which is the
  // text a verifier must be.
  raw_sql(file_, "CREATE TABLE vault_metadata (key PRIMARY KEY, value)");
  auto database = open_vault();
  for (const char* value : {"NULL", "X'00'", "42"}) {
    raw_sql(file_,
            std::string("DELETE FROM vault_metadata; INSERT INTO vault_metadata VALUES ('password_hash', ") +
                value + ")");
    auto verified = database.verify_master_password(kMasterPassword);
    ASSERT_FALSE(verified.has_value()) << value;
    EXPECT_EQ(verified.error().kind(), DatabaseError::Kind::Query) << value;
    // ensure meets the same non-text value and also fails with a Query error instead of replacing
    // it.
    auto ensured = database.ensure_password_hash(kMasterPassword);
    ASSERT_FALSE(ensured.has_value()) << value;
    EXPECT_EQ(ensured.error().kind(), DatabaseError::Kind::Query) << value;
  }
}

TEST_F(DatabaseTest, CloseReleasesTheFileForDeletion) {
  auto database = open_vault();
  ASSERT_TRUE(database.ensure_password_hash(kMasterPassword).has_value());
  database.close();
  EXPECT_TRUE(database.connections().is_closed());
  EXPECT_EQ(database.connections().open_connections(), 0u);
  // No open file name may start with the vault path, which also covers its journal.
  for (const auto& name : testing::open_file_names()) EXPECT_FALSE(name.starts_with(file_.string())) << name;
  std::error_code error;
  EXPECT_TRUE(std::filesystem::remove(file_, error)) << error.message();
  // A closed vault answers with errors, never with a crash.
  auto count = database.count_items();
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(count.error().display(), "Query execution failed: the connection pool is closed");
}

// What a vault file is made of, apart from the verifier's own bytes and
// the header's change counters.
std::vector<testing::Row> file_layout(const std::filesystem::path& file) {
  // Ordering by rootpage makes the list follow where each table and index sits in the file.
  auto rows =
      raw_sql(file, "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master ORDER BY rootpage");
  // Page size, page count, schema version and encoding compare the physical build; the metadata
  // key and item count compare contents without the verifier's own bytes.
  for (const char* pragma : {"PRAGMA page_size", "PRAGMA page_count", "PRAGMA schema_version",
                             "PRAGMA user_version", "PRAGMA journal_mode", "PRAGMA encoding",
                             "SELECT key FROM vault_metadata", "SELECT COUNT(*) FROM vault_items"}) {
    auto result = raw_sql(file, pragma);
    rows.insert(rows.end(), result.begin(), result.end());
  }
  return rows;
}

TEST_F(DatabaseTest, ANewVaultIsBuiltAsOpeningAndTheVerifierUpkeepBuildIt) {
  TempFolder other;
  const auto built_file = other.file("built.db");
  raw_sql(built_file, "");
  // build_new_vault creates the tables and the verifier in one pass from a derived key, here on a
  // separate file in its own folder.
  ASSERT_TRUE(Database::build_new_vault(url_of(built_file), crypto::derive_key(kMasterPassword)).has_value());
  {
    auto database = open_vault();
    ASSERT_TRUE(database.ensure_password_hash(kMasterPassword).has_value());
  }
  // The layouts match only if the build and open plus ensure_password_hash created the same
  // objects on the same pages.
  EXPECT_EQ(file_layout(built_file), file_layout(file_));
  // No leftover journal and no open handle show that the build committed and let go of the file.
  EXPECT_FALSE(std::filesystem::exists(other.file("built.db-journal")));
  for (const auto& name : testing::open_file_names())
    EXPECT_FALSE(name.starts_with(built_file.string())) << name;

  auto reopened = Database::open(url_of(built_file));
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->verify_master_password(kMasterPassword), true);
  EXPECT_EQ(reopened->verify_master_password(kOtherPassword), false);
}

TEST_F(DatabaseTest, ABuildThatFailsLeavesTheFileAsItWas) {
  {
    auto database = open_vault();
    ASSERT_TRUE(database.ensure_password_hash(kOtherPassword).has_value());
  }
  const auto before = file_bytes();
  // The verifier row is there already: its insert fails after both tables.
  auto built = Database::build_new_vault(url_of(file_), crypto::derive_key(kMasterPassword));
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().kind(), DatabaseError::Kind::Query);
  // The failed insert rolls back the whole build, tables included, so the file's bytes are
  // unchanged.
  EXPECT_EQ(file_bytes(), before);
  EXPECT_FALSE(std::filesystem::exists(folder_.file("vault.db-journal")));
  for (const auto& name : testing::open_file_names()) EXPECT_FALSE(name.starts_with(file_.string())) << name;
}

// The tables are made while the key is still being derived; a creation that
// stops then (the manager not built, the vault never installed) leaves the
// file as empty as it found it, with no connection and no journal.
TEST_F(DatabaseTest, ANewVaultLeftUnfinishedGoesBackAndLetsGoOfTheFile) {
  const auto before = file_bytes();
  {
    auto vault = NewVault::start(url_of(file_));
    ASSERT_TRUE(vault.has_value()) << vault.error().display();
    // Both the moved-from vault and moved are destroyed at the end of this block, and the file
    // must still end up rolled back.
    NewVault moved = std::move(*vault);
  }
  EXPECT_EQ(file_bytes(), before);
  EXPECT_TRUE(holds_no_table(file_.string()));
  EXPECT_FALSE(std::filesystem::exists(folder_.file("vault.db-journal")));
  for (const auto& name : testing::open_file_names()) EXPECT_FALSE(name.starts_with(file_.string())) << name;

  auto vault = NewVault::start(url_of(file_));
  ASSERT_TRUE(vault.has_value()) << vault.error().display();
  const auto key = crypto::derive_key(kMasterPassword);
  // finish takes the derived key; a second finish on the same NewVault fails as a Query error and
  // leaves the first result in place.
  ASSERT_TRUE(vault->finish(key).has_value());
  auto again = vault->finish(key);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind(), DatabaseError::Kind::Query);
  auto reopened = Database::open(url_of(file_));
  ASSERT_TRUE(reopened.has_value());
  // verify_master_password is given the derived key here rather than a password string.
  EXPECT_EQ(reopened->verify_master_password(key), true);
}

TEST_F(DatabaseTest, BuildRefusesAMissingFileWithoutCreatingIt) {
  const auto missing = folder_.file("nowhere.db");
  auto built = Database::build_new_vault(url_of(missing), crypto::derive_key(kMasterPassword));
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().kind(), DatabaseError::Kind::Connection);
  // Like open, the build refuses a missing file rather than creating it.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(DatabaseTest, MovedDatabaseKeepsWorking) {
  auto first = open_vault();
  // Moving out and back checks that a Database moved into again, after losing its state, still
  // serves queries.
  Database second = std::move(first);
  first = std::move(second);
  EXPECT_EQ(first.count_items(), 0);
}

}  // namespace
}  // namespace velloran::database
