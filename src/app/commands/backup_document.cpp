#include "app/commands/backup_document.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "records/json_reader.h"
#include "records/json_value.h"

namespace velloran::app::commands {

std::expected<std::string, std::string> write_backup_document(std::span<const records::VaultItem> items,
                                                              const records::VaultStats& stats,
                                                              records::Timestamp exported_at) {
  // An object value keeps its keys sorted, which gives the document's member
  // order in every object without writing it out by hand.
  nlohmann::json document = nlohmann::json::object();
  document["exported_at"] = records::format_timestamp(exported_at, records::OffsetStyle::PlusZero);
  document["items"] = records::vault_items_to_value(items);
  document["stats"] = records::vault_stats_to_value(stats);
  document["version"] = std::string(kBackupFormatVersion);
  try {
    return document.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::expected<std::vector<records::VaultItem>, std::string> read_backup_items(std::string_view text) {
  auto document = records::parse_json_value(text);
  if (!document) {
    return std::unexpected(std::move(document.error().message));
  }
  if (!document->is_object()) {
    return std::unexpected(std::string("Invalid backup file format: missing version"));
  }
  const auto version = document->find("version");
  if (version == document->end() || !version->is_string()) {
    return std::unexpected(std::string("Invalid backup file format: missing version"));
  }
  const auto items = document->find("items");
  if (items == document->end() || !items->is_array()) {
    return std::unexpected(std::string("Invalid backup file format: missing items array"));
  }
  auto read = records::vault_items_from_value(std::move(*items));
  if (!read) {
    return std::unexpected(std::move(read.error().message));
  }
  return std::move(*read);
}

}  // namespace velloran::app::commands
