#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velloran::shell {

// The longest file name, in bytes, that Linux file systems accept.
inline constexpr std::size_t kMaxNameBytes = 255;
// How many numbered names ("stem (1).ext" ...) are tried before giving up.
inline constexpr unsigned kMaxNumberedNames = 9999;

// The name a download is saved under: the last component of the page's
// suggestion (after both "/" and "\"), or nothing when that is "", "." or
// "..". A stored name such as "../../.bashrc" becomes ".bashrc".
[[nodiscard]] std::optional<std::string> download_file_name(std::string_view suggested);

// What a candidate path is: free to write, taken by something (a file, a
// folder, a dangling link), or impossible to tell because the folder cannot
// be entered or read.
enum class PathState { Free, Taken, Unusable };

// The first of "name", "stem (1).ext", "stem (2).ext", ... inside `folder`
// that `state` reports free, so that no download replaces a file. Names are
// cut to kMaxNameBytes at a whole UTF-8 character, keeping the extension.
// Fails when a candidate is unusable or after kMaxNumberedNames numbers.
[[nodiscard]] std::expected<std::filesystem::path, std::string> unique_download_path(
    const std::filesystem::path& folder, std::string_view name,
    const std::function<PathState(const std::filesystem::path&)>& state);

}  // namespace velloran::shell
