#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "records/records.h"

// The JSON value forms of the records. nlohmann::json objects are ordered
// maps, so their keys come out in byte-wise ascending order when written.
namespace velloran::records {

[[nodiscard]] nlohmann::json vault_item_to_value(const VaultItem& item);
[[nodiscard]] nlohmann::json vault_items_to_value(std::span<const VaultItem> items);
[[nodiscard]] nlohmann::json encrypted_data_to_value(const EncryptedData& data);
[[nodiscard]] nlohmann::json item_type_to_value(ItemType type);
[[nodiscard]] nlohmann::json vault_stats_to_value(const VaultStats& stats);

// Readers from a value (consumed); errors carry no position. An object's
// members are read in the value's (sorted) key order, then the first missing
// field in field order is reported. Time stamps are read with
// `parse_datetime_lenient`.
[[nodiscard]] std::expected<std::vector<VaultItem>, ReaderError> vault_items_from_value(nlohmann::json value);
[[nodiscard]] std::expected<VaultItem, ReaderError> vault_item_from_value(nlohmann::json value);
[[nodiscard]] std::expected<EncryptedData, ReaderError> encrypted_data_from_value(nlohmann::json value);
[[nodiscard]] std::expected<ItemType, ReaderError> item_type_from_value(nlohmann::json value);

}  // namespace velloran::records
