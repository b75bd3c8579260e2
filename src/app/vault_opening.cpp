#include "app/vault_opening.h"

#include <utility>

namespace velloran::app::detail {

namespace {

std::string database_url(const std::filesystem::path& path) { return "sqlite:" + path.string(); }

PreparedUnlock prepare_unlock(const std::filesystem::path& path) {
  auto database = database::Database::open(database_url(path));
  if (!database) return {std::unexpected(database.error().display())};
  return {std::move(*database)};
}

// The new vault is built complete (tables and verifier row) under a scratch
// name and takes the vault's name only then: a creation cut short by a kill
// or a full disk leaves no vault file that no password opens.
PreparedCreation prepare_creation(const std::filesystem::path& path) {
  PreparedCreation creation;
  creation.vault_path = path;
  // A link at the vault's name (a dangling one included) is followed: the
  // vault goes where it points.
  auto target = creation_target(path);
  if (!target) {
    creation.failure_before_manager = "Failed to create database file: " + target.error();
    return creation;
  }
  creation.target = std::move(*target);
  const auto folder = creation.target.parent_path();
  if (auto made = make_private_directories(folder); !made) {
    creation.failure_before_manager = "Failed to create directory: " + made.error();
    return creation;
  }

  remove_abandoned_scratch_files(folder);
  auto scratch = ScratchFile::create(folder);
  if (!scratch) {
    creation.failure_after_manager = "Failed to create database file: " + scratch.error();
    return creation;
  }
  creation.scratch.emplace(std::move(*scratch));
  auto vault = database::NewVault::start(database_url(creation.scratch->path()));
  if (!vault) {
    creation.failure_after_manager = vault.error().display();
    return creation;
  }
  creation.vault.emplace(std::move(*vault));
  return creation;
}

std::expected<OpenedVault, std::string> finish_unlock(PreparedUnlock prepared,
                                                      const crypto::DerivedKey& key) {
  if (!prepared.database) return std::unexpected(std::move(prepared.database.error()));
  database::Database& database = *prepared.database;
  // One derivation serves the check, the verifier upkeep and the manager.
  // A wrong password and a failed check read alike: the cause is not told.
  auto verified = database.verify_master_password(key);
  if (!verified || !*verified) return std::unexpected(std::string("Invalid master password"));
  if (auto stored = database.ensure_password_hash(key); !stored) {
    return std::unexpected(stored.error().display());
  }
  auto manager = crypto::CryptoManager::from_key(key);
  if (!manager) return std::unexpected(manager.error().display());
  database.set_crypto(*manager);
  return OpenedVault{std::move(database), std::move(*manager), false, {}, {}};
}

std::expected<OpenedVault, std::string> finish_creation(PreparedCreation prepared,
                                                        const crypto::DerivedKey& key) {
  if (prepared.failure_before_manager) return std::unexpected(std::move(*prepared.failure_before_manager));
  // One derivation serves the verifier row and the manager.
  auto manager = crypto::CryptoManager::from_key(key);
  if (!manager) return std::unexpected(manager.error().display());
  if (prepared.failure_after_manager) return std::unexpected(std::move(*prepared.failure_after_manager));

  // No connection stays on the scratch name once it is built.
  if (auto built = prepared.vault->finish(key); !built) return std::unexpected(built.error().display());
  if (auto published = prepared.scratch->publish(prepared.target, companion_file_names(prepared.vault_path));
      !published) {
    return std::unexpected("Failed to create database file: " + published.error());
  }
  const auto identity = file_identity(prepared.target.string());

  auto database = database::Database::open(database_url(prepared.vault_path));
  if (!database) return std::unexpected(database.error().display());
  database->set_crypto(*manager);
  return OpenedVault{std::move(*database), std::move(*manager), true, prepared.target, identity};
}

}  // namespace

PreparedOpening prepare_opening(const std::filesystem::path& path) {
  if (holds_vault(path)) return prepare_unlock(path);
  return prepare_creation(path);
}

std::expected<OpenedVault, std::string> finish_opening(PreparedOpening prepared,
                                                       const crypto::DerivedKey& key) {
  if (auto* unlock = std::get_if<PreparedUnlock>(&prepared)) return finish_unlock(std::move(*unlock), key);
  return finish_creation(std::get<PreparedCreation>(std::move(prepared)), key);
}

}  // namespace velloran::app::detail
