#pragma once

// The frame every item and backup command runs in. The arguments are decoded
// first, in the command's order, and the first bad one answers at once:
// nothing waits for the vault then. The work runs while the database slot is
// held and forms its value or its complete error text there; the slot is
// released before the reply's JSON is written, so writing a large reply
// holds up no other command. A work that gives its JSON already written
// (JsonText) writes it in place of the value it would otherwise form there:
// a listing writes its rows' JSON in the time that mapping them into items
// took. The guard releases the slot on every path, an exception included.

#include <asio/awaitable.hpp>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/args.h"
#include "app/call.h"
#include "database/database.h"
#include "records/records.h"

namespace velloran::app::commands {

inline constexpr std::string_view kDatabaseNotInitialized = "Database not initialized";

// What a command's work gives: its value, or the reply's error text.
template <typename T>
using WorkResult = std::expected<T, std::string>;

// The value of a command that answers JSON null.
struct NullReply {};

// A value already written as its reply JSON, handed on as it is.
struct JsonText {
  std::string text;
};

// The reply JSON of each value kind, in the forms of the command replies.
void write_reply_json(std::string& out, const records::VaultItem& item);
void write_reply_json(std::string& out, const std::vector<records::VaultItem>& items);
void write_reply_json(std::string& out, const records::VaultStats& stats);
void write_reply_json(std::string& out, const records::NoteData& note);
void write_reply_json(std::string& out, const records::PasswordData& password);
void write_reply_json(std::string& out, const records::DocumentData& document);
// Takes the document's text, into `out` as it is when `out` is empty.
void write_reply_json(std::string& out, database::DecryptedDocument& document);
void write_reply_json(std::string& out, const std::string& message);
void write_reply_json(std::string& out, NullReply);

// A database result as a work result: the value (null for none), or the
// error's display text.
template <typename T>
WorkResult<T> with_error_text(std::expected<T, database::DatabaseError> result) {
  if (!result) {
    return std::unexpected(result.error().display());
  }
  return std::move(*result);
}

inline WorkResult<NullReply> with_error_text(std::expected<void, database::DatabaseError> result) {
  if (!result) {
    return std::unexpected(result.error().display());
  }
  return NullReply{};
}

namespace detail {

template <typename Result>
struct WorkValue;

template <typename T>
struct WorkValue<WorkResult<T>> {
  using type = T;
};

}  // namespace detail

// Runs one command in the frame. `decode(const ConsumingArgs&)` (or
// `decode(const Args&)`, for a command that takes no secret) returns
// std::expected<Decoded, ArgError>; `work(const database::Database&,
// Decoded&)` returns WorkResult<T> and runs under the database slot.
template <typename Decode, typename Work>
asio::awaitable<void> run_in_vault_frame(AppState& state, Call call, Decode decode, Work work) {
  auto decoded = decode(ConsumingArgs(call));
  if (!decoded) {
    call.respond(Reply::failure(decoded.error().message));
    co_return;
  }

  using Result = std::invoke_result_t<Work&, const database::Database&, decltype(*decoded)&>;
  using Value = typename detail::WorkValue<Result>::type;

  WorkResult<Value> result = std::unexpected(std::string(kDatabaseNotInitialized));
  {
    AsyncMutex::Guard guard = co_await state.database.mutex.lock();
    if (state.database.value) {
      result = work(*state.database.value, *decoded);
    }
  }

  if (!result) {
    call.respond(Reply::failure(result.error()));
    co_return;
  }
  std::string json;
  if constexpr (std::is_same_v<Value, JsonText>) {
    json = std::move(result->text);
  } else {
    write_reply_json(json, *result);
  }
  call.respond(Reply::success(std::move(json)));
}

}  // namespace velloran::app::commands
