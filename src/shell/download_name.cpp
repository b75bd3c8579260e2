#include "shell/download_name.h"

namespace velloran::shell {

std::optional<std::string> download_file_name(std::string_view suggested) {
  const std::size_t slash = suggested.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    return std::nullopt;
  }
  return std::string(name);
}

std::filesystem::path unique_download_path(const std::filesystem::path& folder, std::string_view name,
                                           const std::function<bool(const std::filesystem::path&)>& exists) {
  std::filesystem::path candidate = folder / std::string(name);
  // A leading dot names a hidden file, not an extension: ".bashrc (1)".
  const std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = has_extension ? name.substr(0, dot) : name;
  const std::string_view extension = has_extension ? name.substr(dot) : std::string_view{};
  for (unsigned n = 1; exists(candidate); ++n) {
    candidate = folder / (std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension));
  }
  return candidate;
}

}  // namespace velloran::shell
