#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

// Readers of the records from JSON text. Each takes the whole text; errors end
// with the line and column at which reading stopped. None throws.
namespace velloran::records {

[[nodiscard]] std::expected<ItemType, ReaderError> parse_item_type_json(std::string_view text);
[[nodiscard]] std::expected<EncryptedData, ReaderError> parse_encrypted_data_json(std::string_view text);
[[nodiscard]] std::expected<NoteData, ReaderError> parse_note_data_json(std::string_view text);
[[nodiscard]] std::expected<PasswordData, ReaderError> parse_password_data_json(std::string_view text);
[[nodiscard]] std::expected<DocumentData, ReaderError> parse_document_data_json(std::string_view text);
// The list-of-texts form: an array whose elements are all JSON strings.
[[nodiscard]] std::expected<std::vector<std::string>, ReaderError> parse_tags_json(std::string_view text);

// Any JSON text as one value (used for the backup document and IPC
// arguments), with the same syntax errors as the record readers.
[[nodiscard]] std::expected<nlohmann::json, ReaderError> parse_json_value(std::string_view text);

}  // namespace velloran::records
