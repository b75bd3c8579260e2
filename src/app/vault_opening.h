#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "app/file_identity.h"
#include "app/vault_file.h"
#include "crypto/crypto_manager.h"
#include "crypto/key_derivation.h"
#include "database/database.h"

// The two paths of opening a vault (creating it, unlocking it), each split
// where it first needs the key: the file's work before that point needs no
// key, so it can run while the one derivation both paths make is under way.
namespace velloran::app::detail {

// A vault opened and ready to install.
struct OpenedVault {
  database::Database database;
  crypto::CryptoManager manager;
  bool created = false;
  // The file a creation made, to take back should the vault not be installed.
  std::filesystem::path created_file;
  std::optional<FileIdentity> created_identity;
};

// The unlock path up to the key: the vault file opened, or why it did not
// open.
struct PreparedUnlock {
  std::expected<database::Database, std::string> database;
};

// The create path up to the key: where the vault goes and its new file with
// the tables in the making. A failure is answered in the place its step has
// among a creation's steps: finding where the vault goes and making its
// folder come before the manager is built, the new file after.
struct PreparedCreation {
  std::filesystem::path vault_path;
  std::filesystem::path target;
  std::optional<std::string> failure_before_manager;
  std::optional<std::string> failure_after_manager;
  // The new vault goes before its scratch file, whose going removes the file.
  std::optional<ScratchFile> scratch;
  std::optional<database::NewVault> vault;
};

using PreparedOpening = std::variant<PreparedUnlock, PreparedCreation>;

// The file's work of opening the vault at `path` that needs no key: which
// path it is (detail::holds_vault), then that path's steps up to the key.
[[nodiscard]] PreparedOpening prepare_opening(const std::filesystem::path& path);

// The rest of the opening, with the key of the master password; the error is
// the reply's text.
[[nodiscard]] std::expected<OpenedVault, std::string> finish_opening(PreparedOpening prepared,
                                                                     const crypto::DerivedKey& key);

}  // namespace velloran::app::detail
