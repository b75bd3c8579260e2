#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

// Readers of the records from JSON text. Each takes the whole text, which must
// hold exactly one value (white space around it allowed), and stops at the
// first error; errors end with " at line L column C", the line counted from 1
// and the column being that of the byte at which reading stopped: the wrong
// byte itself for a syntax error, the last byte of a value of the wrong kind,
// the closing '}' for a missing field, the last byte of the text at its end.
// Strings must be valid UTF-8; nesting is limited to 128 levels. None throws.
namespace velloran::records {

[[nodiscard]] std::expected<ItemType, ReaderError> parse_item_type_json(std::string_view text);
[[nodiscard]] std::expected<EncryptedData, ReaderError> parse_encrypted_data_json(std::string_view text);
// parse_encrypted_data_json with the same errors, its texts left in `text`
// where they hold no escape.
[[nodiscard]] std::expected<EncryptedDataText, ReaderError> parse_encrypted_data_json_in_place(
    std::string_view text);
[[nodiscard]] std::expected<NoteData, ReaderError> parse_note_data_json(std::string_view text);
[[nodiscard]] std::expected<PasswordData, ReaderError> parse_password_data_json(std::string_view text);
[[nodiscard]] std::expected<DocumentData, ReaderError> parse_document_data_json(std::string_view text);
// The list-of-texts form: an array whose elements are all JSON strings.
[[nodiscard]] std::expected<std::vector<std::string>, ReaderError> parse_tags_json(std::string_view text);

// Any JSON text as one value (used for the backup document and IPC
// arguments), with the same syntax errors as the record readers.
[[nodiscard]] std::expected<nlohmann::json, ReaderError> parse_json_value(std::string_view text);

}  // namespace velloran::records
