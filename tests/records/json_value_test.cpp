/*
 * Checks the conversions between vault records and nlohmann::json values used by backups. Inputs
 * are written as JSON text and turned into values by the record reader, so each case shows the
 * exact shape under test; item_with starts from a valid item value and replaces or drops one
 * member, isolating one field per case. Reading values back gives the text reader's error wording
 * without positions, and lists fail as a whole on their first bad item.
 */
#include "records/json_value.h"

#include <gtest/gtest.h>

#include <string>

#include "records/json_reader.h"

namespace velloran::records {
namespace {

using Json = nlohmann::json;

VaultItem sample_item(std::string id, std::int64_t seconds) {
  // Every field is set, including a title that needs escapes and has non-ASCII bytes, and tags out
  // of sorted order; the update time carries 5000 ns.
  return VaultItem{
      std::move(id),         "T\xc3\xa9st \"q\"",      ItemType::Document, {"ZGF0YQ==", "bm9uY2U="},
      Timestamp{seconds, 0}, Timestamp{seconds, 5000}, {"b", "a"}};
}

// The JSON text of a value through our reader, for writing cases compactly.
Json json(std::string_view text) { return parse_json_value(text).value(); }

std::string item_error(std::string_view text) {
  const auto result = vault_item_from_value(json(text));
  return result.has_value() ? "ok" : result.error().message;
}

// A valid item object with one member replaced or removed.
std::string item_with(std::string_view key, std::optional<std::string_view> value) {
  // The sample id and time are fixed; only the named member is replaced or erased.
  Json item = vault_item_to_value(sample_item("x", 0));
  if (value) {
    item[std::string(key)] = json(*value);
  } else {
    item.erase(std::string(key));
  }
  return item.dump();
}

TEST(VaultItemValue, DumpsKeysInByteOrderAndReadsBackTheSameItems) {
  // The second item's seconds of -1 checks that times before the epoch format too.
  const VaultItem items[] = {sample_item("b", 1710072000), sample_item("a", -1)};
  const Json value = vault_items_to_value(items);
  // The backup writes its document with ensure_ascii off, as here.
  const std::string item_b =
      R"({"created_at":"2024-03-10T12:00:00Z","encrypted_data":{"data":"ZGF0YQ==","nonce":"bm9uY2U="},)"
      R"("id":"b","item_type":"Document","tags":["b","a"],"title":")"
      "T\xc3\xa9st \\\"q\\\""
      R"(",)"
      R"("updated_at":"2024-03-10T12:00:00.000005Z"})";
  // A compact dump with ensure_ascii off keeps the title's non-ASCII bytes raw, as item_b expects;
  // 5000 ns prints as six fraction digits, .000005.
  const std::string dumped = value.dump(-1, ' ', false);
  EXPECT_EQ(dumped.substr(0, item_b.size() + 1), "[" + item_b);
  EXPECT_NE(dumped.find(R"("created_at":"1969-12-31T23:59:59Z")"), std::string::npos);

  const auto back = vault_items_from_value(value);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ(back->at(0), items[0]);
  EXPECT_EQ(back->at(1), items[1]);
}

TEST(VaultStatsValue, KeepsNegativeCountsSignedAndTheRestUnsigned) {
  // Fields go in the order total_items, notes_count, passwords_count, documents_count,
  // total_storage_bytes, last_accessed, so -3 is documents_count; 123456700 ns keeps all nine
  // digits.
  const Json value = vault_stats_to_value(VaultStats{2, 1, 0, -3, 9, Timestamp{0, 123456700}});
  EXPECT_TRUE(value["total_items"].is_number_unsigned());
  EXPECT_TRUE(value["documents_count"].is_number_integer() && !value["documents_count"].is_number_unsigned());
  EXPECT_EQ(value.dump(),
            R"({"documents_count":-3,"last_accessed":"1970-01-01T00:00:00.123456700Z","notes_count":1,)"
            R"("passwords_count":0,"total_items":2,"total_storage_bytes":9})");
  // A default stats value has no access time, which becomes null.
  EXPECT_TRUE(vault_stats_to_value(VaultStats{})["last_accessed"].is_null());
}

TEST(ItemTypeValue, ReadsNamesAndSingleNullMembersAndNamesEveryOtherShape) {
  EXPECT_EQ(item_type_to_value(ItemType::Password), Json("Password"));
  struct Case {
    std::string value;
    std::string result;  // the type's name or the error
  };
  const std::string variants = ", expected one of `Note`, `Password`, `Document`";
  // Names are matched case-sensitively, and every kind that is neither string nor object gets the
  // same "expected string or map" wording.
  const Case cases[] = {
      {R"("Note")", "Note"},
      {R"({"Document":null})", "Document"},
      {R"("document")", "unknown variant `document`" + variants},
      {R"({"NOTE":null})", "unknown variant `NOTE`" + variants},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"Note":null,"Password":null})", "invalid value: map, expected map with a single key"},
      {R"({"Document":0})", "invalid type: integer `0`, expected null"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {"-5", "invalid type: integer `-5`, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"[]", "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) {
    const auto result = item_type_from_value(json(c.value));
    EXPECT_EQ(result.has_value() ? item_type_name(*result) : result.error().message, c.result) << c.value;
  }
}

TEST(EncryptedDataValue, ReadsObjectsAndTwoElementArrays) {
  const EncryptedData expected{"d", "n"};
  // Unknown members such as "other" are ignored, and member order is free.
  EXPECT_EQ(encrypted_data_from_value(json(R"({"nonce":"n","data":"d","other":1})")).value(), expected);
  EXPECT_EQ(encrypted_data_from_value(json(R"(["d","n"])")).value(), expected);
  EXPECT_EQ(encrypted_data_from_value(encrypted_data_to_value(expected)).value(), expected);
  struct Case {
    std::string value;
    std::string message;
  };
  // A short array names the record and its required length; a long one is reported only as having
  // too many elements.
  const Case cases[] = {
      {R"(["d"])", "invalid length 1, expected struct EncryptedData with 2 elements"},
      {R"(["d","n","x"])", "invalid length 3, expected fewer elements in array"},
      {R"({"data":"d"})", "missing field `nonce`"},
      {R"({"data":1,"nonce":"n"})", "invalid type: integer `1`, expected a string"},
      {R"("dn")", "invalid type: string \"dn\", expected struct EncryptedData"},
  };
  for (const Case& c : cases) {
    const auto result = encrypted_data_from_value(json(c.value));
    ASSERT_FALSE(result.has_value()) << c.value;
    EXPECT_EQ(result.error().message, c.message) << c.value;
  }
}

TEST(VaultItemValue, ReportsTheFirstBadFieldWithoutAPosition) {
  struct Case {
    std::string value;
    std::string message;
  };
  // Each case breaks exactly one field. Times need a full date and time with a zone, and a day
  // past the end of its month is out of range rather than a format error.
  const Case cases[] = {
      {item_with("tags", std::nullopt), "missing field `tags`"},
      {item_with("id", std::nullopt), "missing field `id`"},
      {item_with("title", "7"), "invalid type: integer `7`, expected a string"},
      {item_with("tags", R"(["a",2])"), "invalid type: integer `2`, expected a string"},
      {item_with("tags", R"("a")"), "invalid type: string \"a\", expected a sequence"},
      {item_with("item_type", R"("note")"),
       "unknown variant `note`, expected one of `Note`, `Password`, `Document`"},
      {item_with("encrypted_data", R"(["d"])"),
       "invalid length 1, expected struct EncryptedData with 2 elements"},
      {item_with("created_at", "1710072000"),
       "invalid type: integer `1710072000`, expected a date and time string"},
      {item_with("created_at", R"("2024-03-10 12:00:00")"), "premature end of input"},
      {item_with("updated_at", R"("2024-02-30T00:00:00Z")"), "input is out of range"},
      {R"(["i","t","Note",["d","n"],"2024-03-10T12:00:00Z","2024-03-10T12:00:00Z",[],"extra"])",
       "invalid length 8, expected fewer elements in array"},
      {R"(["i","t","Note"])", "invalid length 3, expected struct VaultItem with 7 elements"},
      {R"("item")", "invalid type: string \"item\", expected struct VaultItem"},
      {"1.5", "invalid type: floating point `1.5`, expected struct VaultItem"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(item_error(c.value), c.message) << c.value;
  }
}

TEST(VaultItemValue, ReadsTheArrayFormAndLenientTimeStamps) {
  // In the array form the type may be the one-member object, a time may use a space and a numeric
  // offset, and "utc" is accepted as a zone after a half-second fraction.
  const auto item = vault_item_from_value(json(
      R"(["i","t",{"Password":null},{"data":"d","nonce":"n"},"2024-03-10 12:00:00 +02:00","2024-03-10T12:00:00.5 utc",["x"]])"));
  ASSERT_TRUE(item.has_value()) << item.error().message;
  EXPECT_EQ(item->item_type, ItemType::Password);
  // 12:00 at +02:00 is 7200 seconds earlier than 12:00 UTC: 1710072000 - 7200 = 1710064800.
  EXPECT_EQ(item->created_at, (Timestamp{1710064800, 0}));  // 10:00 UTC
  EXPECT_EQ(item->updated_at, (Timestamp{1710072000, 500000000}));
  EXPECT_EQ(item->tags, std::vector<std::string>{"x"});
}

TEST(VaultItemsValue, FailsWholeOnTheFirstBadItem) {
  const VaultItem good = sample_item("g", 0);
  // The second item has a null title and the third is empty; only the second one's error comes
  // back, so reading stops at the first bad item.
  Json list = Json::array({vault_item_to_value(good), json(item_with("title", "null")), json("{}")});
  const auto result = vault_items_from_value(list);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "invalid type: null, expected a string");

  // A list must be a JSON array; an object that wraps one is rejected.
  EXPECT_EQ(vault_items_from_value(json(R"({"items":[]})")).error().message,
            "invalid type: map, expected a sequence");
  EXPECT_TRUE(vault_items_from_value(Json::array()).value().empty());
}

}  // namespace
}  // namespace velloran::records
