/*
 * Writes each kind of reply value as JSON into out, reserving room first for the kinds whose size
 * grows with their encrypted or document data, so that the writer appends without repeated
 * reallocation. A decrypted document hands over its finished text instead of being written again.
 */
#include "app/commands/vault_frame.h"

#include "records/json_writer.h"

namespace velloran::app::commands {

void write_reply_json(std::string& out, const records::VaultItem& item) {
  // Reserves a fixed 256 bytes beyond the title and the ciphertext: an item with a 10-byte title
  // and 1000 bytes of data reserves 1266 more bytes.
  out.reserve(out.size() + 256 + item.title.size() + item.encrypted_data.data.size());
  records::write_vault_item_json(out, item);
}

void write_reply_json(std::string& out, const std::vector<records::VaultItem>& items) {
  // A list carries every document's envelope whole: sized up front, it is
  // written once instead of being copied each time the text outgrows itself.
  std::size_t size = 2;
  // Two bytes for the brackets, then per item 256 plus the lengths of id, title, data and nonce;
  // two items whose fields total 100 bytes each reserve 2 + 356 + 356 = 714.
  for (const auto& item : items) {
    size += 256 + item.id.size() + item.title.size() + item.encrypted_data.data.size() +
            item.encrypted_data.nonce.size();
  }
  out.reserve(out.size() + size);
  records::write_vault_items_json(out, items);
}

void write_reply_json(std::string& out, const records::VaultStats& stats) {
  records::write_vault_stats_json(out, stats);
}

void write_reply_json(std::string& out, const records::NoteData& note) {
  records::write_note_data_json(out, note);
}

void write_reply_json(std::string& out, const records::PasswordData& password) {
  records::write_password_data_json(out, password);
}

void write_reply_json(std::string& out, const records::DocumentData& document) {
  out.reserve(out.size() + 256 + document.filename.size() + document.file_data.size() +
              document.mime_type.size());
  records::write_document_data_json(out, document);
}

void write_reply_json(std::string& out, database::DecryptedDocument& document) {
  // An empty out takes the document's text by move-assignment, with no copy; otherwise the text is
  // appended after what out already holds.
  if (out.empty()) {
    out = document.take_json();
  } else {
    out += document.take_json();
  }
}

void write_reply_json(std::string& out, const std::string& message) {
  records::write_json_string(out, message);
}

void write_reply_json(std::string& out, NullReply) { out += "null"; }

}  // namespace velloran::app::commands
