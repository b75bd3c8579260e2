#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

// Where the vault lives. Everything is computed anew on each call: nothing is
// cached, so a test or the user may point the data home elsewhere at any time.
namespace velloran::app {

inline constexpr const char* kDataFolderName = "Velloran Vault";
inline constexpr const char* kVaultFileName = "vault.db";

// The user's data home: $XDG_DATA_HOME when set, non-empty and absolute, else
// $HOME/.local/share when HOME is set and absolute, else none.
[[nodiscard]] std::optional<std::filesystem::path> roaming_data_dir();

// The vault file's path, creating the data folder with its missing parents,
// private to the user (0700); existing folders are left as they are.
// Errors: "Failed to get app data directory", "Failed to create app data
// directory: " + the system's text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> vault_db_path();

// Whether a vault sits at the vault file's path: anything there, links
// followed, but a file without any table (see detail::holds_vault). Creates
// nothing; false on any error.
[[nodiscard]] bool vault_file_exists();

}  // namespace velloran::app
