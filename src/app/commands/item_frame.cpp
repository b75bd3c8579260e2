/*
 * Writes each reply value kind as JSON by appending it to out, passing each record to its writer
 * in the records JSON module; a plain string becomes a JSON string and NullReply the literal null.
 */
#include "app/commands/item_frame.h"

#include "records/json_writer.h"

namespace velloran::app::commands {

void write_reply_json(std::string& out, const records::VaultItem& item) { records::write_vault_item_json(out, item); }

void write_reply_json(std::string& out, const std::vector<records::VaultItem>& items) {
  records::write_vault_items_json(out, items);
}

void write_reply_json(std::string& out, const records::VaultStats& stats) { records::write_vault_stats_json(out, stats); }

void write_reply_json(std::string& out, const records::NoteData& note) { records::write_note_data_json(out, note); }

void write_reply_json(std::string& out, const records::PasswordData& password) {
  records::write_password_data_json(out, password);
}

void write_reply_json(std::string& out, const records::DocumentData& document) {
  records::write_document_data_json(out, document);
}

void write_reply_json(std::string& out, const std::string& message) { records::write_json_string(out, message); }

// Appends rather than assigns, so any text already in out stays in front of the null.
void write_reply_json(std::string& out, NullReply) { out += "null"; }

}  // namespace velloran::app::commands
