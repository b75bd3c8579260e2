/*
 * Answers the three decrypt commands. Each decodes only an id, then, under the database slot, asks
 * the database for that item's payload as the kind the command names, and returns the matching
 * record, which the frame writes as that record's reply JSON.
 */
#include <string>
#include <utility>
#include <variant>

#include "app/commands/commands.h"
#include "app/commands/vault_frame.h"

namespace velloran::app::commands {

namespace {

std::expected<std::string, ArgError> decode_id(const Args& args) { return args.text("id"); }

// The item's own type is not consulted: the plaintext is read as the record
// the command names, so an item of another kind fails on its first missing
// field.
template <typename Record>
WorkResult<Record> open_payload(const database::Database& db, const std::string& id,
                                database::PayloadKind kind) {
  // The kind passed here decides how the plaintext is read; a failed lookup or decryption comes
  // back as its display text.
  auto payload = db.decrypt_item_with_id(id, kind);
  if (!payload) {
    return std::unexpected(payload.error().display());
  }
  // The variant is checked against Record: if the database gives another alternative than the one
  // asked for, the call answers with a query error rather than a record of the wrong kind.
  if (auto* record = std::get_if<Record>(&*payload)) {
    return std::move(*record);
  }
  return std::unexpected(database::DatabaseError::query("payload read as another record kind").display());
}

template <typename Record>
auto decryption_work(database::PayloadKind kind) {
  return [kind](const database::Database& db, std::string& id) { return open_payload<Record>(db, id, kind); };
}

}  // namespace

asio::awaitable<void> decrypt_note_data(AppState& state, Call call) {
  return run_in_vault_frame(state, std::move(call), decode_id,
                            decryption_work<records::NoteData>(database::PayloadKind::Note));
}

asio::awaitable<void> decrypt_password_data(AppState& state, Call call) {
  return run_in_vault_frame(state, std::move(call), decode_id,
                            decryption_work<records::PasswordData>(database::PayloadKind::Password));
}

asio::awaitable<void> decrypt_document_data(AppState& state, Call call) {
  return run_in_vault_frame(state, std::move(call), decode_id,
                            decryption_work<records::DocumentData>(database::PayloadKind::Document));
}

}  // namespace velloran::app::commands
