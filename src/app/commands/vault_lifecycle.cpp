// Opening (create or unlock) and destroying the vault.
//
// Key derivation and SQLite work run on threads of the pool without any slot
// held, so the commands of an already open vault keep running on the old
// values meanwhile; the slots are taken only to swap values in or out,
// always the database slot before the crypto slot.
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/args.h"
#include "app/commands/commands.h"
#include "app/data_dir.h"
#include "app/os_error.h"
#include "app/side_task.h"
#include "app/vault_file.h"
#include "app/vault_opening.h"
#include "crypto/key_derivation.h"
#include "crypto/wiped_on_exit.h"

namespace velloran::app::commands {

namespace {

using std::chrono::milliseconds;

// Takes back the file of a creation that was not installed, if it is still
// the one that creation made.
void remove_created_file(detail::OpenedVault& vault) {
  vault.database.close();
  if (vault.created_identity && file_identity(vault.created_file.string()) == vault.created_identity) {
    ::unlink(vault.created_file.c_str());
  }
}

asio::awaitable<void> pause(milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// What an install took out of the slots.
struct Replaced {
  std::optional<database::Database> database;
  std::optional<crypto::CryptoManager> manager;
};

// Swaps the new values in under both slots, unless a self-destruct started
// since the opening began (`destructions_at_start`) or is still running: then
// nothing is installed and nothing returned. The old values are handed back
// to go after both slots are released, so closing the old pool delays
// nobody.
asio::awaitable<std::optional<Replaced>> install(AppState& state, detail::OpenedVault& vault,
                                                 std::uint64_t destructions_at_start) {
  std::optional<Replaced> replaced;
  auto database_guard = co_await state.database.mutex.lock();
  auto crypto_guard = co_await state.crypto_manager.mutex.lock();
  // Running first: a self-destruct moves the count on before it stops running.
  const bool destroyed_meanwhile =
      state.destructions_running.load() != 0 || state.destructions.load() != destructions_at_start;
  if (!destroyed_meanwhile) {
    replaced.emplace(Replaced{std::exchange(state.database.value, std::move(vault.database)),
                              std::exchange(state.crypto_manager.value, std::move(vault.manager))});
  }
  crypto_guard.unlock();
  database_guard.unlock();
  co_return replaced;
}

constexpr const char* kDestroyedWhileOpeningText = "Vault was self-destructed before it could open";
constexpr const char* kSelfDestructedText = "Vault has been self-destructed. Please restart the application.";
constexpr int kRemovalAttempts = 3;

// Removes the data folder when nothing else is in it (where its links lead,
// and the links too); other files keep it.
void remove_empty_folder(const std::filesystem::path& folder) {
  const auto resolved = detail::resolved_folder(folder);
  if (::rmdir(resolved.c_str()) == 0 && resolved != folder) ::unlink(folder.c_str());
}

// Deletes the vault file after the pause that lets the file system release
// the closed connections. Success means the file's data is gone, its journal
// and write-ahead files too: where a link points to a vault file, the file
// it leads to goes as well as the link; a link to anything else goes alone.
asio::awaitable<Reply> remove_vault(const std::filesystem::path& path) {
  // Half a second in the two steps the command has always taken: callers
  // count on its length, and whatever still had the file open after the
  // close (the SQL layer's handles, an indexer or a sync client that saw the
  // last write) gets time to let go. No slot is held meanwhile.
  co_await pause(milliseconds(200));
  co_await pause(milliseconds(300));

  const auto folder = path.parent_path();
  detail::remove_abandoned_scratch_files(folder);
  const std::vector<std::filesystem::path> names = detail::vault_file_names(path);
  if (std::ranges::none_of(names, detail::name_exists)) co_return Reply::text(kSelfDestructedText);

  std::string last_error;
  for (int attempt = 1; attempt <= kRemovalAttempts; ++attempt) {
    auto removed = detail::remove_vault_file(path);
    if (removed) {
      remove_empty_folder(folder);
      co_return Reply::text(kSelfDestructedText);
    }
    last_error = std::move(removed.error());
    if (attempt < kRemovalAttempts) co_await pause(milliseconds(100 * attempt));
  }
  // The folder where the links lead goes, not only a link standing for it.
  const auto resolved = detail::resolved_folder(folder);
  std::error_code error;
  std::filesystem::remove_all(resolved, error);
  if (!error && resolved != folder) {
    std::error_code ignored;
    std::filesystem::remove(folder, ignored);
  }
  const bool remains =
      std::any_of(names.begin(), names.end(), [](const auto& name) { return detail::name_exists(name); });
  if (!error && !remains) co_return Reply::text(kSelfDestructedText);
  co_return Reply::failure(
      "Critical security failure: Unable to delete vault database after 3 attempts. Error: " + last_error);
}

}  // namespace

asio::awaitable<void> initialize_vault(AppState& state, Call call) {
  const ConsumingArgs args(call);
  // Moved out of the request rather than copied, so that this is the only
  // copy of the password left, and it goes wiped.
  auto password = args.take_text("masterPassword");
  if (!password) {
    call.respond(Reply::failure(password.error().message));
    co_return;
  }
  const crypto::WipedOnExit wipe_password(*password);
  const std::uint64_t destructions_at_start = state.destructions.load();
  auto path = vault_db_path();
  if (!path) {
    call.respond(Reply::failure(path.error()));
    co_return;
  }
  // Both paths derive the key once; the file's work that needs no key
  // (which path it is, the file opened or the new one's tables made) runs
  // beside the derivation on another thread of the pool. The executor is
  // awaited on its own: with a co_await in the same expression, g++ 12 frees
  // the lambda's captures with the coroutine while the pool still runs it.
  const auto executor = co_await asio::this_coro::executor;
  SideTask<detail::PreparedOpening> file_work(executor,
                                              [path = *path] { return detail::prepare_opening(path); });
  const crypto::DerivedKey key = crypto::derive_key(*password);
  auto opened = detail::finish_opening(file_work.get(), key);
  if (!opened) {
    call.respond(Reply::failure(opened.error()));
    co_return;
  }
  const bool created = opened->created;
  auto replaced = co_await install(state, *opened, destructions_at_start);
  if (!replaced) {
    if (created) remove_created_file(*opened);
    call.respond(Reply::failure(kDestroyedWhileOpeningText));
    co_return;
  }
  // The old key goes before the answer, wiped as always; only the old pool's
  // closing is left until the caller has its answer.
  replaced->manager.reset();
  if (replaced->database) replaced->database->clear_crypto();
  call.respond(Reply::text(created ? "Vault created successfully" : "Vault unlocked successfully"));
}

asio::awaitable<void> self_destruct_vault(AppState& state, Call call) {
  auto path = vault_db_path();
  if (!path) {
    call.respond(Reply::failure(path.error()));
    co_return;
  }
  {
    auto guard = co_await state.database.mutex.lock();
    state.destructions_running.fetch_add(1);
    state.destructions.fetch_add(1);
    auto database = std::exchange(state.database.value, std::nullopt);
    // Closed while the slot is still held: queued item commands must find
    // it empty only once no connection to the file remains.
    if (database) database->close();
    database.reset();
  }
  {
    auto guard = co_await state.crypto_manager.mutex.lock();
    state.crypto_manager.value.reset();
  }
  Reply reply = co_await remove_vault(*path);
  // In this order: an opening that checks while this one still runs is
  // refused by the running count, and after it by the moved count.
  state.destructions.fetch_add(1);
  state.destructions_running.fetch_sub(1);
  call.respond(std::move(reply));
}

}  // namespace velloran::app::commands
