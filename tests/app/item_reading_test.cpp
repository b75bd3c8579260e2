/*
 * Reads the vault through the list, get, search, stats and delete commands, mostly over three rows
 * inserted by raw SQL with fixed timestamps, so the order does not hang on the clock. List and
 * search replies must be the item writer's exact text. Search matches anywhere in the title or the
 * tags' JSON text, with LIKE wildcards live and case folded for ASCII only. A row whose timestamp
 * cannot be read fails every reply that includes it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "item_command_harness.h"
#include "records/json_writer.h"

namespace velloran::app::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StartsWith;

// "?" stands in for a missing title, so a reply without one still shows up in a mismatch.
std::vector<std::string> titles_of(const json& items) {
  std::vector<std::string> titles;
  for (const auto& item : items) titles.push_back(item.value("title", "?"));
  return titles;
}

// Rows with known times, so the order does not hang on the clock.
void insert_dated_notes(const std::string& vault) {
  // Row 'b' stores its item_type as bare Password, while the others store JSON-quoted text; the
  // tests below read it back as "Password" and count it among the passwords. Row 'c' has an
  // updated_at at +02:00. The payloads are only listed, never decrypted.
  raw_sql(
      vault,
      "INSERT INTO vault_items VALUES ('a', 'alpha Report', '\"Note\"', "
      "'{\"data\":\"AA==\",\"nonce\":\"AA==\"}', "
      "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00', '[\"work\"]');"
      "INSERT INTO vault_items VALUES ('b', 'beta_x', 'Password', '{\"data\":\"AA==\",\"nonce\":\"AA==\"}', "
      "'2024-03-01T00:00:00+00:00', '2024-03-01T00:00:00+00:00', '[]');"
      "INSERT INTO vault_items VALUES ('c', 'gamma 100%', '\"Document\"', "
      "'{\"data\":\"AAAA\",\"nonce\":\"AA==\"}', "
      "'2024-02-01T00:00:00+00:00', '2024-02-01T00:00:00+02:00', '[]');");
}

TEST(ItemReading, EmptyVaultListsNothingAndCountsZero) {
  CommandHarness harness;
  harness.open_vault();
  // An empty vault gives exactly "[]", and its stats give zero counts with last_accessed null.
  EXPECT_EQ(harness.call("get_all_items").json, "[]");
  EXPECT_EQ(harness.call("search_items", {{"query", ""}}).json, "[]");
  EXPECT_EQ(harness.call("get_vault_stats").json,
            R"({"total_items":0,"notes_count":0,"passwords_count":0,"documents_count":0,)"
            R"("total_storage_bytes":0,"last_accessed":null})");
}

TEST(ItemReading, ListsNewestFirstAndGetsOneItemWhole) {
  CommandHarness harness;
  harness.open_vault();
  insert_dated_notes(harness.vault_path());
  const json all = value_of(harness.call("get_all_items"));
  // Newest first: b (March), then c (February 1 created, January 31 22:00 UTC updated), then a
  // (January 1). The order is the same whichever of the two timestamps is used.
  EXPECT_THAT(titles_of(all), ElementsAreArray({"beta_x", "gamma 100%", "alpha Report"}));
  const json b = value_of(harness.call("get_item", {{"id", "b"}}));
  EXPECT_EQ(b, all[0]);
  EXPECT_EQ(b["item_type"], "Password");
  EXPECT_EQ(all[2]["tags"], json::array({"work"}));
  // Read back in UTC: 2024-02-01T00:00:00+02:00 less two hours is 2024-01-31T22:00:00Z.
  EXPECT_EQ(all[1]["updated_at"], "2024-01-31T22:00:00Z");
  for (const char* id : {"", "zzz", "%"}) {
    EXPECT_EQ(error_of(harness.call("get_item", {{"id", id}})), "Item not found") << id;
  }
}

TEST(ItemReading, ListRepliesAreTheItemWritersTextOfTheItems) {
  CommandHarness harness;
  harness.open_vault();
  insert_dated_notes(harness.vault_path());
  // The title's quote, backslash, tab, non-ASCII letters and emoji exercise the writer's escaping.
  harness.add_note("\"quoted\" \\ tab\t Ärger 🔑");
  std::vector<records::VaultItem> items;
  {
    // The items are read straight from the Database under the slot's guard, which drops at the
    // brace before the commands run.
    auto guard = harness.hold_database();
    items = harness.state().database.value->get_all_items().value();
  }
  std::string written;
  records::write_vault_items_json(written, items);
  const Reply all = harness.call("get_all_items");
  ASSERT_TRUE(all.ok) << all.json;
  EXPECT_EQ(all.json, written);
  const Reply found = harness.call("search_items", {{"query", ""}});
  ASSERT_TRUE(found.ok) << found.json;
  // An empty query matches every row and gives the same text in the same order.
  EXPECT_EQ(found.json, written);
}

TEST(ItemReading, SearchMatchesTitleAndTagTextAsALikePattern) {
  CommandHarness harness;
  harness.open_vault();
  insert_dated_notes(harness.vault_path());
  struct Case {
    const char* query;
    std::vector<std::string> titles;
  };
  const std::vector<std::string> every = {"beta_x", "gamma 100%", "alpha Report"};
  // '%' and '_' are LIKE wildcards, so alone they match every row. "REPORT" matches
  // case-insensitively. "work" is found only in a tag. In "a_1" the '_' matches the space in
  // "gamma 100%", and in "a%x" the '%' spans "_" in "beta_x".
  const Case cases[] = {
      {"", every},
      {"%", every},
      {"_", every},
      {"[", every},  // the tags column's JSON text holds a bracket
      {"REPORT", {"alpha Report"}},
      {"work", {"alpha Report"}},
      {"a_1", {"gamma 100%"}},
      {"a%x", {"beta_x"}},
      {"100%", {"gamma 100%"}},
      {"nothing like it", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(titles_of(value_of(harness.call("search_items", {{"query", c.query}}))), c.titles);
  }
}

TEST(ItemReading, SearchOnlyFoldsAsciiCase) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("Ärger mit Öl");
  // SQLite's LIKE folds only ASCII letters, so "ärger" misses "Ärger" while "MIT" finds "mit".
  EXPECT_EQ(value_of(harness.call("search_items", {{"query", "ärger"}})).size(), 0U);
  EXPECT_EQ(value_of(harness.call("search_items", {{"query", "MIT"}})).size(), 1U);
}

TEST(ItemReading, OverlongSearchPatternFailsOnlyWhenThereAreRows) {
  CommandHarness harness;
  harness.open_vault();
  // 49,998 characters pass and 49,999 fail. That fits a pattern two characters longer than the
  // query against SQLite's default LIKE pattern limit of 50,000 bytes. The limit is hit only when
  // a row is compared, so the empty vault answers "[]".
  const std::string query(49'999, 'q');
  EXPECT_EQ(harness.call("search_items", {{"query", query}}).json, "[]");
  harness.add_note("one");
  EXPECT_THAT(error_of(harness.call("search_items", {{"query", query}})),
              StartsWith("Query execution failed: LIKE or GLOB pattern too complex"));
  EXPECT_EQ(value_of(harness.call("search_items", {{"query", std::string(49'998, 'q')}})), json::array());
}

TEST(ItemReading, DeleteIsIdempotentAndVisibleAtOnce) {
  CommandHarness harness;
  harness.open_vault();
  const std::string keep = harness.add_note("keep");
  const std::string gone = harness.add_note("gone");
  // Deleting a present id, the same id again, or one that never existed all reply null.
  EXPECT_EQ(harness.call("delete_item", {{"id", gone}}).json, "null");
  EXPECT_EQ(harness.call("delete_item", {{"id", gone}}).json, "null");
  EXPECT_EQ(harness.call("delete_item", {{"id", "never-there"}}).json, "null");
  EXPECT_EQ(error_of(harness.call("get_item", {{"id", gone}})), "Item not found");
  EXPECT_THAT(titles_of(value_of(harness.call("get_all_items"))), ElementsAreArray({"keep"}));
}

TEST(ItemReading, StatsCountEachKind) {
  CommandHarness harness;
  harness.open_vault();
  insert_dated_notes(harness.vault_path());
  const json stats = value_of(harness.call("get_vault_stats"));
  EXPECT_EQ(stats["total_items"], 3);
  EXPECT_EQ(stats["notes_count"], 1);
  EXPECT_EQ(stats["passwords_count"], 1);
  EXPECT_EQ(stats["documents_count"], 1);
  // The latest updated_at, row b's, in UTC form; the storage byte count is checked only for its
  // type.
  EXPECT_EQ(stats["last_accessed"], "2024-03-01T00:00:00Z");
  EXPECT_TRUE(stats["total_storage_bytes"].is_number_integer());
}

TEST(ItemReading, UnreadableRowFailsTheWholeListButNotOthers) {
  CommandHarness harness;
  harness.open_vault();
  harness.add_note("fine");
  raw_sql(
      harness.vault_path(),
      "INSERT INTO vault_items VALUES ('bad', 'bad', '\"Note\"', '{\"data\":\"AA==\",\"nonce\":\"AA==\"}', "
      "'yesterday', '2024-01-01T00:00:00+00:00', '[]');");
  EXPECT_THAT(error_of(harness.call("get_all_items")), StartsWith("Query execution failed: "));
  EXPECT_THAT(error_of(harness.call("search_items", {{"query", "bad"}})),
              StartsWith("Query execution failed: "));
  EXPECT_THAT(error_of(harness.call("get_item", {{"id", "bad"}})), StartsWith("Query execution failed: "));
  // A search whose pattern leaves the bad row out still succeeds, so the failure is confined to
  // replies that include that row.
  EXPECT_EQ(value_of(harness.call("search_items", {{"query", "fine"}})).size(), 1U);
}

}  // namespace
}  // namespace velloran::app::testing
