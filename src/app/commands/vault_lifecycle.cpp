// Opening (create or unlock) and destroying the vault.
//
// Key derivation and SQLite work run on the task's pool thread without any
// slot held, so the commands of an already open vault keep running on the
// old values meanwhile; the slots are taken only to swap values in or out,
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
#include "app/vault_file.h"
#include "crypto/key_derivation.h"

namespace velloran::app::commands {

namespace {

using std::chrono::milliseconds;

struct OpenedVault {
  database::Database database;
  crypto::CryptoManager manager;
  bool created = false;
  // The file a creation made, to take back should the vault not be installed.
  std::filesystem::path created_file;
  struct stat created_identity {};
};

std::string database_url(const std::filesystem::path& path) { return "sqlite:" + path.string(); }

// The new vault is built complete (tables and verifier row) under a scratch
// name and takes the vault's name only then: a creation cut short by a kill
// or a full disk leaves no vault file that no password opens.
std::expected<OpenedVault, std::string> create_vault(const std::filesystem::path& path,
                                                     const std::string& password) {
  // A link at the vault's name (a dangling one included) is followed: the
  // vault goes where it points.
  auto target = detail::creation_target(path);
  if (!target) return std::unexpected("Failed to create database file: " + target.error());
  const auto folder = target->parent_path();
  if (auto made = detail::make_private_directories(folder); !made) {
    return std::unexpected("Failed to create directory: " + made.error());
  }

  // One derivation serves the verifier row and the manager.
  const crypto::DerivedKey key = crypto::derive_key(password);
  auto manager = crypto::CryptoManager::from_key(key);
  if (!manager) return std::unexpected(manager.error().display());

  detail::remove_abandoned_scratch_files(folder);
  auto scratch = detail::ScratchFile::create(folder);
  if (!scratch) return std::unexpected("Failed to create database file: " + scratch.error());
  // No connection stays on the scratch name once it is built.
  if (auto built = database::Database::build_new_vault(database_url(scratch->path()), key); !built) {
    return std::unexpected(built.error().display());
  }
  if (auto published = scratch->publish(*target); !published) {
    return std::unexpected("Failed to create database file: " + published.error());
  }
  struct stat identity {};
  ::stat(target->c_str(), &identity);

  auto database = database::Database::open(database_url(path));
  if (!database) return std::unexpected(database.error().display());
  database->set_crypto(*manager);
  return OpenedVault{std::move(*database), std::move(*manager), true, *target, identity};
}

std::expected<OpenedVault, std::string> unlock_vault(const std::filesystem::path& path,
                                                     const std::string& password) {
  auto database = database::Database::open(database_url(path));
  if (!database) return std::unexpected(database.error().display());
  // One derivation serves the check, the verifier upkeep and the manager.
  const crypto::DerivedKey key = crypto::derive_key(password);
  // A wrong password and a failed check read alike: the cause is not told.
  auto verified = database->verify_master_password(key);
  if (!verified || !*verified) return std::unexpected(std::string("Invalid master password"));
  if (auto stored = database->ensure_password_hash(key); !stored) {
    return std::unexpected(stored.error().display());
  }
  auto manager = crypto::CryptoManager::from_key(key);
  if (!manager) return std::unexpected(manager.error().display());
  database->set_crypto(*manager);
  return OpenedVault{std::move(*database), std::move(*manager), false, {}, {}};
}

// Takes back the file of a creation that was not installed, if it is still
// the one that creation made.
void remove_created_file(OpenedVault& vault) {
  vault.database.close();
  struct stat now {};
  if (::stat(vault.created_file.c_str(), &now) == 0 && now.st_dev == vault.created_identity.st_dev &&
      now.st_ino == vault.created_identity.st_ino) {
    ::unlink(vault.created_file.c_str());
  }
}

asio::awaitable<void> pause(milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// Swaps the new values in under both slots, unless a self-destruct started
// since the opening began (`destructions_at_start`) or is still running: then
// nothing is installed and false returned. The old values are dropped after
// both slots are released, so closing the old pool delays nobody.
asio::awaitable<bool> install(AppState& state, OpenedVault& vault, std::uint64_t destructions_at_start) {
  std::optional<database::Database> old_database;
  std::optional<crypto::CryptoManager> old_manager;
  auto database_guard = co_await state.database.mutex.lock();
  auto crypto_guard = co_await state.crypto_manager.mutex.lock();
  // Running first: a self-destruct moves the count on before it stops running.
  const bool destroyed_meanwhile =
      state.destructions_running.load() != 0 || state.destructions.load() != destructions_at_start;
  if (!destroyed_meanwhile) {
    old_database = std::exchange(state.database.value, std::move(vault.database));
    old_manager = std::exchange(state.crypto_manager.value, std::move(vault.manager));
  }
  crypto_guard.unlock();
  database_guard.unlock();
  co_return !destroyed_meanwhile;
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
// the closed connections. Success means the file's data is gone: where a
// link points to it, the file it leads to goes as well as the link.
asio::awaitable<Reply> remove_vault(const std::filesystem::path& path) {
  // Half a second in the two steps the command has always taken: callers
  // count on its length, and whatever still had the file open after the
  // close (the SQL layer's handles, an indexer or a sync client that saw the
  // last write) gets time to let go. No slot is held meanwhile.
  co_await pause(milliseconds(200));
  co_await pause(milliseconds(300));

  const auto folder = path.parent_path();
  detail::remove_abandoned_scratch_files(folder);
  if (!detail::name_exists(path)) co_return Reply::text(kSelfDestructedText);
  auto chain = detail::link_chain(path);
  const std::vector<std::filesystem::path> names = chain ? std::move(*chain) : std::vector{path};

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

// Wipes the text when the command ends, on every path.
class WipedOnExit {
 public:
  explicit WipedOnExit(std::string& text) : text_(&text) {}
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;
  ~WipedOnExit() { OPENSSL_cleanse(text_->data(), text_->capacity()); }

 private:
  std::string* text_;
};

}  // namespace

asio::awaitable<void> initialize_vault(AppState& state, Call call) {
  Args args(call);
  // Moved out of the request rather than copied, so that this is the only
  // copy of the password left, and it goes wiped.
  auto password = args.take_text("masterPassword");
  if (!password) {
    call.respond(Reply::failure(password.error().message));
    co_return;
  }
  const WipedOnExit wipe_password(*password);
  const std::uint64_t destructions_at_start = state.destructions.load();
  auto path = vault_db_path();
  if (!path) {
    call.respond(Reply::failure(path.error()));
    co_return;
  }
  auto opened = detail::holds_vault(*path) ? unlock_vault(*path, *password) : create_vault(*path, *password);
  if (!opened) {
    call.respond(Reply::failure(opened.error()));
    co_return;
  }
  const bool created = opened->created;
  if (!co_await install(state, *opened, destructions_at_start)) {
    if (created) remove_created_file(*opened);
    call.respond(Reply::failure(kDestroyedWhileOpeningText));
    co_return;
  }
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
