#pragma once

#include <expected>
#include <filesystem>
#include <string>

// File-system steps of the vault's life cycle, kept apart from the commands
// so that they can be exercised on their own.
namespace velloran::app::detail {

// Whether the path's attributes can be read, links followed: a file or a
// directory is there.
[[nodiscard]] bool path_exists(const std::filesystem::path& path);

// Creates the empty vault file, private to the user. Refuses a path where
// anything has appeared since the caller looked: truncating it could wipe a
// vault that another call has just created. Error: the system's text.
[[nodiscard]] std::expected<void, std::string> create_empty_vault_file(const std::filesystem::path& path);

// Removes the file itself (never a directory). Error: the system's text.
[[nodiscard]] std::expected<void, std::string> remove_vault_file(const std::filesystem::path& path);

}  // namespace velloran::app::detail
