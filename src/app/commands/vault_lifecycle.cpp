// Opening (create or unlock) and destroying the vault.
//
// Key derivation and SQLite work run on the task's pool thread without any
// slot held, so the commands of an already open vault keep running on the
// old values meanwhile; the slots are taken only to swap values in or out,
// always the database slot before the crypto slot.
#include <unistd.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/args.h"
#include "app/commands/commands.h"
#include "app/data_dir.h"
#include "app/os_error.h"
#include "app/vault_file.h"

namespace velloran::app::commands {

namespace {

using std::chrono::milliseconds;

struct OpenedVault {
  database::Database database;
  crypto::CryptoManager manager;
  bool created = false;
};

std::string database_url(const std::filesystem::path& path) { return "sqlite:" + path.string(); }

std::expected<OpenedVault, std::string> create_vault(const std::filesystem::path& path,
                                                     const std::string& password) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return std::unexpected("Failed to create directory: " + os_error_text(error));

  auto manager = crypto::CryptoManager::create(password);
  if (!manager) return std::unexpected(manager.error().display());

  if (auto created = detail::create_empty_vault_file(path); !created) {
    return std::unexpected("Failed to create database file: " + created.error());
  }
  auto database = database::Database::open(database_url(path));
  if (!database) return std::unexpected(database.error().display());
  if (auto stored = database->ensure_password_hash(password); !stored) {
    return std::unexpected(stored.error().display());
  }
  database->set_crypto(*manager);
  return OpenedVault{std::move(*database), std::move(*manager), true};
}

std::expected<OpenedVault, std::string> unlock_vault(const std::filesystem::path& path,
                                                     const std::string& password) {
  auto database = database::Database::open(database_url(path));
  if (!database) return std::unexpected(database.error().display());
  // A wrong password and a failed check read alike: the cause is not told.
  auto verified = database->verify_master_password(password);
  if (!verified || !*verified) return std::unexpected(std::string("Invalid master password"));
  if (auto stored = database->ensure_password_hash(password); !stored) {
    return std::unexpected(stored.error().display());
  }
  auto manager = crypto::CryptoManager::create(password);
  if (!manager) return std::unexpected(manager.error().display());
  database->set_crypto(*manager);
  return OpenedVault{std::move(*database), std::move(*manager), false};
}

asio::awaitable<void> pause(milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// Swaps the new values in under both slots. The old ones are dropped after
// both slots are released, so closing the old pool delays nobody.
asio::awaitable<void> install(AppState& state, OpenedVault vault) {
  std::optional<database::Database> old_database;
  std::optional<crypto::CryptoManager> old_manager;
  auto database_guard = co_await state.database.mutex.lock();
  auto crypto_guard = co_await state.crypto_manager.mutex.lock();
  old_database = std::exchange(state.database.value, std::move(vault.database));
  old_manager = std::exchange(state.crypto_manager.value, std::move(vault.manager));
  crypto_guard.unlock();
  database_guard.unlock();
}

constexpr const char* kSelfDestructedText = "Vault has been self-destructed. Please restart the application.";
constexpr int kRemovalAttempts = 3;

}  // namespace

asio::awaitable<void> initialize_vault(AppState& state, Call call) {
  Args args(call);
  auto password = args.text("masterPassword");
  if (!password) {
    call.respond(Reply::failure(password.error().message));
    co_return;
  }
  auto path = vault_db_path();
  if (!path) {
    call.respond(Reply::failure(path.error()));
    co_return;
  }
  auto opened = detail::path_exists(*path) ? unlock_vault(*path, *password) : create_vault(*path, *password);
  if (!opened) {
    call.respond(Reply::failure(opened.error()));
    co_return;
  }
  const bool created = opened->created;
  co_await install(state, std::move(*opened));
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
  // Gives the file system time to let go of the closed connections.
  co_await pause(milliseconds(200));
  co_await pause(milliseconds(300));

  if (!detail::path_exists(*path)) {
    call.respond(Reply::text(kSelfDestructedText));
    co_return;
  }
  const auto folder = path->parent_path();
  std::string last_error;
  for (int attempt = 1; attempt <= kRemovalAttempts; ++attempt) {
    auto removed = detail::remove_vault_file(*path);
    if (removed) {
      ::rmdir(folder.c_str());  // only when empty; other files keep the folder
      call.respond(Reply::text(kSelfDestructedText));
      co_return;
    }
    last_error = std::move(removed.error());
    if (attempt < kRemovalAttempts) co_await pause(milliseconds(100 * attempt));
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (!error) {
    call.respond(Reply::text(kSelfDestructedText));
    co_return;
  }
  call.respond(Reply::failure(
      "Critical security failure: Unable to delete vault database after 3 attempts. Error: " + last_error));
}

}  // namespace velloran::app::commands
