#pragma once

#include <span>
#include <string>
#include <vector>

#include "records/records.h"

// Compact JSON text of the records: keys in field order, no white space.
// Each writer appends to `out` and cannot fail.
namespace velloran::records {

void write_vault_item_json(std::string& out, const VaultItem& item);
// Where a piece of a written text lies in it.
struct TextSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};
// Where the envelope of a written item lies in the text: the whole value of
// its encrypted_data member (exactly as write_encrypted_data_json writes
// it), and its data and nonce texts inside their quotes.
struct EnvelopeSpans {
  TextSpan envelope;
  TextSpan data;
  TextSpan nonce;
};
// The same text as write_vault_item_json, also telling where its envelope's
// pieces lie in `out`, so that a text can be put in their place.
void write_vault_item_json_marking_envelope(std::string& out, const VaultItem& item, EnvelopeSpans& envelope);
void write_vault_items_json(std::string& out, std::span<const VaultItem> items);
// The same text as write_vault_item_json, from an item read in place.
void write_vault_item_text_json(std::string& out, const VaultItemText& item);
void write_encrypted_data_json(std::string& out, const EncryptedData& data);
void write_item_type_json(std::string& out, ItemType type);
void write_note_data_json(std::string& out, const NoteData& note);
void write_password_data_json(std::string& out, const PasswordData& password);
void write_document_data_json(std::string& out, const DocumentData& document);
// The same text from a payload read in place.
void write_document_data_text_json(std::string& out, const DocumentDataText& document);
// Whether `text`, read in place as `document`, is already the text that
// write_document_data_text_json writes of it, as every payload that the
// records' writer wrote is: then it can stand for that text.
[[nodiscard]] bool is_written_document_data_json(std::string_view text, const DocumentDataText& document);
void write_vault_stats_json(std::string& out, const VaultStats& stats);
// The list-of-texts form (the `tags` column): an array of JSON strings.
void write_tags_json(std::string& out, std::span<const std::string> tags);

// A JSON string with the system's escaping (quotes included).
void write_json_string(std::string& out, std::string_view text);

}  // namespace velloran::records
