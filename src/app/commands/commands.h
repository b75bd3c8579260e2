#pragma once

#include <asio/awaitable.hpp>

#include "app/app_state.h"
#include "app/call.h"

namespace velloran::app::commands {

// The immediate commands, answered inside the dispatch call. They use no
// state and take no lock.
[[nodiscard]] Reply greet(const Call& call);
[[nodiscard]] Reply generate_password(const Call& call);
[[nodiscard]] Reply check_vault_exists(const Call& call);

// The task commands. Each decodes its own arguments (the first bad one
// rejects the call before anything else), does its work and answers through
// call.respond exactly once.

// Vault life cycle.
asio::awaitable<void> initialize_vault(AppState& state, Call call);
asio::awaitable<void> self_destruct_vault(AppState& state, Call call);

// Items, in the item command frame.
asio::awaitable<void> create_note(AppState& state, Call call);
asio::awaitable<void> create_password(AppState& state, Call call);
asio::awaitable<void> create_document(AppState& state, Call call);
asio::awaitable<void> decrypt_note_data(AppState& state, Call call);
asio::awaitable<void> decrypt_password_data(AppState& state, Call call);
asio::awaitable<void> decrypt_document_data(AppState& state, Call call);
asio::awaitable<void> get_item(AppState& state, Call call);
asio::awaitable<void> get_all_items(AppState& state, Call call);
asio::awaitable<void> search_items(AppState& state, Call call);
asio::awaitable<void> delete_item(AppState& state, Call call);
asio::awaitable<void> get_vault_stats(AppState& state, Call call);

// Backup.
asio::awaitable<void> export_vault(AppState& state, Call call);
asio::awaitable<void> import_vault(AppState& state, Call call);

}  // namespace velloran::app::commands
