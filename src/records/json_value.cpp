/*
 * Converts vault records to and from nlohmann::json values. The writers build plain objects,
 * arrays and strings. The readers consume a value: strings are moved out of it, and the first
 * problem becomes a failure text that finish or the caller wraps in a ReaderError. Each record
 * reader builds a table of fields whose lambdas write into the output record, then hands it to
 * read_record_value. That function accepts either the object form or the positional array form.
 */
#include "records/json_value.h"

#include <array>
#include <functional>

#include "records/reader_messages.h"

namespace velloran::records {
namespace detail {
namespace {

using Json = nlohmann::json;
// A value reader's failure before it becomes a ReaderError.
using Failure = std::optional<std::string>;

// The expected phrase reported when an array has more elements than the record has fields.
constexpr std::string_view kFewerElements = "fewer elements in array";

Json timestamp_value(const Timestamp& t) { return format_timestamp(t, OffsetStyle::Z); }

Json count_value(std::int64_t n) {
  // Negative counts stay signed; the rest print as unsigned numbers.
  return n < 0 ? Json(n) : Json(static_cast<std::uint64_t>(n));
}

Failure wrong_kind(const Json& value, std::string_view expected) {
  return invalid_type(unexpected_value(value), expected);
}

// The string is moved out, so the value is consumed and must not be read again by the caller.
Failure read_text(Json& value, std::string& out) {
  if (!value.is_string()) {
    return wrong_kind(value, "a string");
  }
  out = std::move(value.get_ref<std::string&>());
  return std::nullopt;
}

Failure read_timestamp(Json& value, Timestamp& out) {
  if (!value.is_string()) {
    return wrong_kind(value, "a date and time string");
  }
  // On failure the parser's own error text becomes this field's failure unchanged.
  auto parsed = parse_datetime_lenient(value.get_ref<const std::string&>());
  if (!parsed) {
    return std::move(parsed.error());
  }
  out = *parsed;
  return std::nullopt;
}

Failure read_tags(Json& value, std::vector<std::string>& out) {
  if (!value.is_array()) {
    return wrong_kind(value, "a sequence");
  }
  // Cleared first so a reused vector holds only this value's tags; on failure it keeps the tags
  // read so far plus the empty one that failed.
  out.clear();
  out.reserve(value.size());
  for (Json& element : value) {
    if (auto failure = read_text(element, out.emplace_back())) {
      return failure;
    }
  }
  return std::nullopt;
}

// One field of a record read from a value: its name and how its value is read.
struct ValueField {
  std::string_view name;
  std::function<Failure(Json&)> read;
};

// A record in its object form (members in the value's key order, unknown
// ones skipped, then the first missing field in field order) or its array
// form (exactly one element per field).
Failure read_record_value(Json& value, std::span<const ValueField> fields, std::string_view phrase,
                          std::string_view array_phrase) {
  if (value.is_object()) {
    // One flag per field, so a field table may have at most eight entries; VaultItem's has seven.
    std::array<bool, 8> seen{};
    // The object is an ordered map, so members arrive in key order; a key that matches no field is
    // skipped without error.
    for (auto& [key, member] : value.get_ref<Json::object_t&>()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == key) {
          if (auto failure = fields[i].read(member)) {
            return failure;
          }
          seen[i] = true;
          break;
        }
      }
    }
    // Missing fields are checked only after every member has been read, so a wrong member wins.
    // For example, {"data":"x"} read as EncryptedData fails with missing_field("nonce").
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i]) {
        return missing_field(fields[i].name);
      }
    }
    return std::nullopt;
  }
  if (value.is_array()) {
    auto& elements = value.get_ref<Json::array_t&>();
    // The elements present are read before the length is checked, so a wrong element is reported
    // first. For example, ["x"] read as EncryptedData reads data, then fails with
    // invalid_length(1, "struct EncryptedData with 2 elements").
    const std::size_t present = std::min(elements.size(), fields.size());
    for (std::size_t i = 0; i < present; ++i) {
      if (auto failure = fields[i].read(elements[i])) {
        return failure;
      }
    }
    if (elements.size() < fields.size()) {
      return invalid_length(elements.size(), array_phrase);
    }
    if (elements.size() > fields.size()) {
      return invalid_length(elements.size(), kFewerElements);
    }
    return std::nullopt;
  }
  return wrong_kind(value, phrase);
}

Failure read_item_type(Json& value, ItemType& out) {
  std::string_view name;
  if (value.is_string()) {
    name = value.get_ref<const std::string&>();
  } else if (value.is_object()) {
    // The map form must hold exactly one key, as in {"Note":null}.
    if (value.size() != 1) {
      return invalid_value("map", "map with a single key");
    }
    const auto member = value.begin();
    name = member.key();
    // Only a known name with a non-null value fails here. An unknown name falls through to
    // unknown_variant below whatever its value, so {"Bogus":1} is reported as an unknown variant,
    // not a wrong kind.
    if (const auto type = item_type_from_name(name); type && !member.value().is_null()) {
      return wrong_kind(member.value(), "null");
    }
  } else {
    return wrong_kind(value, "string or map");
  }
  const auto type = item_type_from_name(name);
  if (!type) {
    return unknown_variant(name);
  }
  out = *type;
  return std::nullopt;
}

Failure read_encrypted_data(Json& value, EncryptedData& out) {
  // The lambdas hold `out` by reference, and the table lives only for this call, so the references
  // cannot outlive it.
  const std::array<ValueField, 2> fields{{
      {"data", [&out](Json& v) { return read_text(v, out.data); }},
      {"nonce", [&out](Json& v) { return read_text(v, out.nonce); }},
  }};
  return read_record_value(value, fields, "struct EncryptedData", "struct EncryptedData with 2 elements");
}

Failure read_vault_item(Json& value, VaultItem& out) {
  const std::array<ValueField, 7> fields{{
      {"id", [&out](Json& v) { return read_text(v, out.id); }},
      {"title", [&out](Json& v) { return read_text(v, out.title); }},
      {"item_type", [&out](Json& v) { return read_item_type(v, out.item_type); }},
      {"encrypted_data", [&out](Json& v) { return read_encrypted_data(v, out.encrypted_data); }},
      {"created_at", [&out](Json& v) { return read_timestamp(v, out.created_at); }},
      {"updated_at", [&out](Json& v) { return read_timestamp(v, out.updated_at); }},
      {"tags", [&out](Json& v) { return read_tags(v, out.tags); }},
  }};
  return read_record_value(value, fields, "struct VaultItem", "struct VaultItem with 7 elements");
}

// A record that failed part way is dropped; only a fully read one is returned.
template <typename Record>
std::expected<Record, ReaderError> finish(Failure failure, Record record) {
  if (failure) {
    return std::unexpected(ReaderError{std::move(*failure)});
  }
  return record;
}

}  // namespace
}  // namespace detail

nlohmann::json encrypted_data_to_value(const EncryptedData& data) {
  return nlohmann::json::object({{"data", data.data}, {"nonce", data.nonce}});
}

nlohmann::json item_type_to_value(ItemType type) { return item_type_name(type); }

nlohmann::json vault_item_to_value(const VaultItem& item) {
  nlohmann::json value = nlohmann::json::object();
  value["id"] = item.id;
  value["title"] = item.title;
  value["item_type"] = item_type_to_value(item.item_type);
  value["encrypted_data"] = encrypted_data_to_value(item.encrypted_data);
  value["created_at"] = detail::timestamp_value(item.created_at);
  value["updated_at"] = detail::timestamp_value(item.updated_at);
  value["tags"] = nlohmann::json(item.tags);
  return value;
}

nlohmann::json vault_items_to_value(std::span<const VaultItem> items) {
  nlohmann::json value = nlohmann::json::array();
  // Reserving on the underlying array avoids regrowth while items are pushed.
  value.get_ref<nlohmann::json::array_t&>().reserve(items.size());
  for (const VaultItem& item : items) {
    value.push_back(vault_item_to_value(item));
  }
  return value;
}

nlohmann::json vault_stats_to_value(const VaultStats& stats) {
  nlohmann::json value = nlohmann::json::object();
  value["total_items"] = detail::count_value(stats.total_items);
  value["notes_count"] = detail::count_value(stats.notes_count);
  value["passwords_count"] = detail::count_value(stats.passwords_count);
  value["documents_count"] = detail::count_value(stats.documents_count);
  value["total_storage_bytes"] = detail::count_value(stats.total_storage_bytes);
  // An absent last access time is written as JSON null, never left out.
  value["last_accessed"] =
      stats.last_accessed ? detail::timestamp_value(*stats.last_accessed) : nlohmann::json(nullptr);
  return value;
}

std::expected<std::vector<VaultItem>, ReaderError> vault_items_from_value(nlohmann::json value) {
  if (!value.is_array()) {
    // A value that is not an array fails before any element is read.
    return std::unexpected(ReaderError{*detail::wrong_kind(value, "a sequence")});
  }
  std::vector<VaultItem> items;
  items.reserve(value.size());
  for (nlohmann::json& element : value) {
    // Each element is read into a fresh slot; on the first failure all items read so far are
    // discarded.
    if (auto failure = detail::read_vault_item(element, items.emplace_back())) {
      return std::unexpected(ReaderError{std::move(*failure)});
    }
  }
  return items;
}

std::expected<VaultItem, ReaderError> vault_item_from_value(nlohmann::json value) {
  VaultItem item;
  auto failure = detail::read_vault_item(value, item);
  return detail::finish(std::move(failure), std::move(item));
}

std::expected<EncryptedData, ReaderError> encrypted_data_from_value(nlohmann::json value) {
  EncryptedData data;
  auto failure = detail::read_encrypted_data(value, data);
  return detail::finish(std::move(failure), std::move(data));
}

std::expected<ItemType, ReaderError> item_type_from_value(nlohmann::json value) {
  // Only a starting value: on failure it is never returned.
  ItemType type = ItemType::Note;
  auto failure = detail::read_item_type(value, type);
  return detail::finish(std::move(failure), type);
}

}  // namespace velloran::records
