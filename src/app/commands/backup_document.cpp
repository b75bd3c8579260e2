#include "app/commands/backup_document.h"

#include <nlohmann/json.hpp>
#include <span>
#include <utility>

#include "records/json_reader.h"
#include "records/json_value.h"

namespace velloran::app::commands {

namespace {

// About the length of the document's text, so that it is written into one
// allocation instead of growing (and briefly doubling) as it goes.
std::size_t estimated_text_size(std::span<const records::VaultItem> items) {
  std::size_t size = 1024;
  for (const auto& item : items) {
    size += 400 + item.id.size() + item.title.size() + item.encrypted_data.data.size() +
            item.encrypted_data.nonce.size();
    for (const auto& tag : item.tags) size += 16 + tag.size();
  }
  return size;
}

}  // namespace

std::expected<std::string, std::string> write_backup_document(std::vector<records::VaultItem> items,
                                                              const records::VaultStats& stats,
                                                              records::Timestamp exported_at) {
  std::string text;
  text.reserve(estimated_text_size(items));
  // An object value keeps its keys sorted, which gives the document's member
  // order in every object without writing it out by hand.
  nlohmann::json document = nlohmann::json::object();
  document["exported_at"] = records::format_timestamp(exported_at, records::OffsetStyle::PlusZero);
  document["items"] = records::vault_items_to_value(items);
  std::vector<records::VaultItem>().swap(items);
  document["stats"] = records::vault_stats_to_value(stats);
  document["version"] = std::string(kBackupFormatVersion);
  try {
    // What dump(2) does, into the text reserved above.
    nlohmann::detail::serializer<nlohmann::json> serializer(
        nlohmann::detail::output_adapter<char, std::string>(text), ' ',
        nlohmann::json::error_handler_t::strict);
    serializer.dump(document, true, false, 2);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  return text;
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
