#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velloran::shell {

// The longest file name, in bytes, that Linux file systems accept.
inline constexpr std::size_t kMaxNameBytes = 255;
// How many numbered names ("stem (1).ext" ...) are tried before giving up.
inline constexpr unsigned kMaxNumberedNames = 9999;

// What a download is saved as when its own name leaves nothing usable.
inline constexpr std::string_view kFallbackDownloadName = "download";

// The name a download is saved under: the last component of the page's
// suggestion (after both "/" and "\"), with each control character (C0, DEL,
// C1) replaced by "_" as WebKit replaces the characters it does not take in
// a name; kFallbackDownloadName when that is "", "." or "..". A stored name
// such as "../../.bashrc" becomes ".bashrc".
[[nodiscard]] std::string download_file_name(std::string_view suggested);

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
