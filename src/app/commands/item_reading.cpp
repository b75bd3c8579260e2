/*
 * Answers the read and delete commands in the vault frame. get_item, delete_item and
 * get_vault_stats return database values whose errors become display text, while listing and
 * search return rows already written as JSON, wrapped as JsonText so that the frame sends them as
 * they are.
 */
#include <string>
#include <utility>

#include "app/commands/commands.h"
#include "app/commands/vault_frame.h"

namespace velloran::app::commands {

namespace {

// The decoded value of the commands that take no arguments; decode_nothing never fails, so those
// calls always go on to wait for the database slot.
struct NoArgs {};

std::expected<NoArgs, ArgError> decode_nothing(const Args&) { return NoArgs{}; }
// The id and the query are read with text through Args, not taken out of the request.
std::expected<std::string, ArgError> decode_id(const Args& args) { return args.text("id"); }
std::expected<std::string, ArgError> decode_query(const Args& args) { return args.text("query"); }

// A list written under the slot straight from the rows, which takes no
// longer than mapping them into items would.
WorkResult<JsonText> as_json_text(std::expected<std::string, database::DatabaseError> list) {
  // An error keeps its display text; only a success is wrapped, and the frame then skips
  // write_reply_json for it.
  auto text = with_error_text(std::move(list));
  if (!text) return std::unexpected(std::move(text.error()));
  return JsonText{std::move(*text)};
}

}  // namespace

asio::awaitable<void> get_item(AppState& state, Call call) {
  return run_in_vault_frame(
      state, std::move(call), decode_id,
      [](const database::Database& db, std::string& id) { return with_error_text(db.get_item(id)); });
}

asio::awaitable<void> get_all_items(AppState& state, Call call) {
  return run_in_vault_frame(
      state, std::move(call), decode_nothing,
      [](const database::Database& db, NoArgs&) { return as_json_text(db.get_all_items_json()); });
}

// The query is passed on as decoded; an empty query is not refused here and goes to
// search_items_json as it is.
asio::awaitable<void> search_items(AppState& state, Call call) {
  return run_in_vault_frame(state, std::move(call), decode_query,
                            [](const database::Database& db, std::string& query) {
                              return as_json_text(db.search_items_json(query));
                            });
}

asio::awaitable<void> delete_item(AppState& state, Call call) {
  return run_in_vault_frame(
      state, std::move(call), decode_id,
      [](const database::Database& db, std::string& id) { return with_error_text(db.delete_item(id)); });
}

asio::awaitable<void> get_vault_stats(AppState& state, Call call) {
  return run_in_vault_frame(
      state, std::move(call), decode_nothing,
      [](const database::Database& db, NoArgs&) { return with_error_text(db.get_stats()); });
}

}  // namespace velloran::app::commands
