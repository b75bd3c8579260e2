#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velloran::shell {

// The name a download is saved under: the last component of the page's
// suggestion (after both "/" and "\"), or nothing when that is "", "." or
// "..". A stored name such as "../../.bashrc" becomes ".bashrc".
[[nodiscard]] std::optional<std::string> download_file_name(std::string_view suggested);

// The first of "name", "stem (1).ext", "stem (2).ext", ... inside `folder`
// that `exists` does not report, so that no download replaces a file.
[[nodiscard]] std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, std::string_view name,
    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace velloran::shell
