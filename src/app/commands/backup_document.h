#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

// The backup document: the plaintext inside a backup file's envelope. Its
// items keep their payload envelopes as stored, sealed under the vault's key.
namespace velloran::app::commands {

inline constexpr std::string_view kBackupFormatVersion = "1.0";

// The document's text: every object's keys in byte order, two spaces per
// level, `exported_at` ending in "+00:00" and every record's times in "Z".
// Fails only on a text that is not UTF-8, with the JSON writer's message.
// The items are consumed: they are let go once their value is built.
[[nodiscard]] std::expected<std::string, std::string> write_backup_document(
    std::vector<records::VaultItem> items, const records::VaultStats& stats, records::Timestamp exported_at);

// The items of a document's text, in file order. The document must be an
// object with a string `version` (any text) and an array `items`; every other
// member is ignored. Errors: the JSON reader's message, "Invalid backup file
// format: missing version" or "...: missing items array", or the item
// reader's message for the first element that is not an item.
[[nodiscard]] std::expected<std::vector<records::VaultItem>, std::string> read_backup_items(
    std::string_view text);

}  // namespace velloran::app::commands
