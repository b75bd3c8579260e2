/*
 * Works out where the vault lives from the environment on every call: roaming_data_dir takes
 * XDG_DATA_HOME or else HOME/.local/share, each only when set, non-empty and absolute.
 * vault_db_path builds on it and creates the data folder privately before returning the file's
 * path. vault_file_exists uses the same path without creating anything and leaves the verdict to
 * detail::holds_vault.
 */
#include "app/data_dir.h"

#include <cstdlib>

#include "app/vault_file.h"

namespace velloran::app {

namespace {

std::optional<std::filesystem::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  // A relative value is refused, not resolved against the working directory: with
  // XDG_DATA_HOME=data, the HOME fallback decides instead.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> vault_file_location() {
  auto roaming = roaming_data_dir();
  if (!roaming) return std::nullopt;
  return *roaming / kDataFolderName / kVaultFileName;
}

}  // namespace

std::optional<std::filesystem::path> roaming_data_dir() {
  if (auto data_home = absolute_env_path("XDG_DATA_HOME")) return data_home;
  if (auto home = absolute_env_path("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> vault_db_path() {
  auto roaming = roaming_data_dir();
  if (!roaming) return std::unexpected(std::string("Failed to get app data directory"));
  const auto folder = *roaming / kDataFolderName;
  if (auto made = detail::make_private_directories(folder); !made) {
    return std::unexpected("Failed to create app data directory: " + made.error());
  }
  return folder / kVaultFileName;
}

bool vault_file_exists() {
  auto path = vault_file_location();
  return path && detail::holds_vault(*path);
}

}  // namespace velloran::app
