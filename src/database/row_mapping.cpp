#include "database/row_mapping.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/json_reader.h"
#include "records/json_writer.h"
#include "records/timestamp.h"

namespace velloran::database::detail {

namespace {

enum Column { kId, kTitle, kItemType, kEncryptedData, kCreatedAt, kUpdatedAt, kTags };

std::unexpected<DatabaseError> column_error(const SqlError& error) {
  return std::unexpected(DatabaseError::query(error.message));
}

// The column is written as a JSON string ("\"Note\""); files written by
// early versions hold the bare name.
std::expected<records::ItemType, DatabaseError> read_item_type(std::string_view text) {
  if (!text.empty() && text.front() == '"' && text.back() == '"') {
    auto parsed = records::parse_item_type_json(text);
    if (!parsed)
      return std::unexpected(
          DatabaseError::query("Failed to parse item_type JSON: " + parsed.error().message));
    return *parsed;
  }
  if (text == "Note") return records::ItemType::Note;
  if (text == "Password") return records::ItemType::Password;
  if (text == "Document") return records::ItemType::Document;
  return std::unexpected(DatabaseError::query("Unknown item_type: " + std::string(text)));
}

std::expected<records::TimestampInText, DatabaseError> read_time(const Statement& row, int column,
                                                                 const char* name) {
  auto text = row.text(column);
  if (!text) return std::unexpected(DatabaseError::query(std::move(text.error().message)));
  auto parsed = records::parse_rfc3339(*text);
  if (!parsed)
    return std::unexpected(
        DatabaseError::query(std::string("Failed to parse ") + name + ": " + parsed.error()));
  return records::TimestampInText{*parsed, *text};
}

// A row read and checked, its texts still in the row.
struct ItemRow {
  std::string_view id;
  std::string_view title;
  records::ItemType item_type = records::ItemType::Note;
  records::EncryptedDataText envelope;
  records::TimestampInText created_at;
  records::TimestampInText updated_at;
  std::string_view tags_text;
};

// Every column read and checked in the one order that every reader of an
// item shares, so that a damaged row fails each of them alike.
std::expected<ItemRow, DatabaseError> read_row(const Statement& row) {
  // The type's text may end up in a message, so it must be UTF-8; the
  // envelope and the tags go through the JSON reader, which refuses
  // anything else.
  auto item_type_text = row.utf8_text(kItemType);
  if (!item_type_text) return column_error(item_type_text.error());
  auto envelope_text = row.text(kEncryptedData);
  if (!envelope_text) return column_error(envelope_text.error());
  auto tags_text = row.text(kTags);
  if (!tags_text) return column_error(tags_text.error());

  auto item_type = read_item_type(*item_type_text);
  if (!item_type) return std::unexpected(std::move(item_type.error()));

  auto envelope = records::parse_encrypted_data_json_in_place(*envelope_text);
  if (!envelope) {
    return std::unexpected(
        DatabaseError::query("Failed to parse encrypted_data: " + envelope.error().message));
  }

  auto created_at = read_time(row, kCreatedAt, "created_at");
  if (!created_at) return std::unexpected(std::move(created_at.error()));
  auto updated_at = read_time(row, kUpdatedAt, "updated_at");
  if (!updated_at) return std::unexpected(std::move(updated_at.error()));

  // Both go out in replies and backups as JSON text.
  auto id = row.utf8_text(kId);
  if (!id) return column_error(id.error());
  auto title = row.utf8_text(kTitle);
  if (!title) return column_error(title.error());

  return ItemRow{
      .id = *id,
      .title = *title,
      .item_type = *item_type,
      .envelope = std::move(*envelope),
      .created_at = *created_at,
      .updated_at = *updated_at,
      .tags_text = *tags_text,
  };
}

// Tags are advisory: a list that does not read is an empty one.
std::vector<std::string> read_tags(std::string_view text) {
  // What every item made here stores, read without starting the reader.
  if (text == "[]") return {};
  auto tags = records::parse_tags_json(text);
  return tags ? std::move(*tags) : std::vector<std::string>{};
}

}  // namespace

std::expected<records::VaultItem, DatabaseError> map_item_row(const Statement& row) {
  auto read = read_row(row);
  if (!read) return std::unexpected(std::move(read.error()));
  return records::VaultItem{
      .id = std::string(read->id),
      .title = std::string(read->title),
      .item_type = read->item_type,
      .encrypted_data = {std::string(read->envelope.data.text()), std::string(read->envelope.nonce.text())},
      .created_at = read->created_at.value,
      .updated_at = read->updated_at.value,
      .tags = read_tags(read->tags_text),
  };
}

std::expected<records::EncryptedDataText, DatabaseError> map_item_row_envelope(const Statement& row) {
  auto read = read_row(row);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::move(read->envelope);
}

std::expected<void, DatabaseError> append_item_row_json(std::string& out, const Statement& row) {
  auto read = read_row(row);
  if (!read) return std::unexpected(std::move(read.error()));
  const std::vector<std::string> tags = read_tags(read->tags_text);
  records::write_vault_item_text_json(out, records::VaultItemText{
                                               .id = read->id,
                                               .title = read->title,
                                               .item_type = read->item_type,
                                               .encrypted_data = std::move(read->envelope),
                                               .created_at = read->created_at,
                                               .updated_at = read->updated_at,
                                               .tags = tags,
                                           });
  return {};
}

}  // namespace velloran::database::detail
