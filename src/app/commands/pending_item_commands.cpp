// Stand-ins for the item and backup commands until their real bodies land:
// each answers as a vault that is not open would.
#include "app/commands/commands.h"

namespace velloran::app::commands {

namespace {

// Sends the same failure text that the frame uses when no database is open, then ends; the vault
// state is never touched.
asio::awaitable<void> not_initialized(Call call) {
  call.respond(Reply::failure("Database not initialized"));
  co_return;
}

}  // namespace

// Every command here ignores the AppState and the call's arguments, so no argument error is ever
// reported; each answers exactly once through not_initialized.
asio::awaitable<void> create_note(AppState&, Call call) { return not_initialized(std::move(call)); }
asio::awaitable<void> create_password(AppState&, Call call) { return not_initialized(std::move(call)); }
asio::awaitable<void> create_document(AppState&, Call call) { return not_initialized(std::move(call)); }
asio::awaitable<void> decrypt_note_data(AppState&, Call call) { return not_initialized(std::move(call)); }
asio::awaitable<void> decrypt_password_data(AppState&, Call call) { return not_initialized(std::move(call)); }
asio::awaitable<void> decrypt_document_data(AppState&, Call call) { return not_initialized(std::move(call)); }
asio::awaitable<void> get_item(AppState&, Call call) { return not_initialized(std::move(call)); }
asio::awaitable<void> get_all_items(AppState&, Call call) { return not_initialized(std::move(call)); }
asio::awaitable<void> search_items(AppState&, Call call) { return not_initialized(std::move(call)); }
asio::awaitable<void> delete_item(AppState&, Call call) { return not_initialized(std::move(call)); }
asio::awaitable<void> get_vault_stats(AppState&, Call call) { return not_initialized(std::move(call)); }
// Export likewise writes nothing and answers with the same failure.
asio::awaitable<void> export_vault(AppState&, Call call) { return not_initialized(std::move(call)); }
// Import answers the same way, before any backup file is read.
asio::awaitable<void> import_vault(AppState&, Call call) { return not_initialized(std::move(call)); }

}  // namespace velloran::app::commands
