/*
 * Reduces a download name suggested by the page to a single file name, then finds a free path for
 * it in a folder. download_file_name keeps only the last path component and masks control
 * characters. unique_download_path then tries the plain name and numbered variants in turn,
 * trimmed at UTF-8 character boundaries, and asks the caller's `state` function about each
 * candidate.
 */
#include "shell/download_name.h"

namespace velloran::shell {

namespace {

// Longer "extensions" are rather part of the name ("x.<300 letters>").
constexpr std::size_t kMaxKeptExtensionBytes = 64;

// The longest prefix of `text` of at most `bytes` bytes that ends between
// two UTF-8 characters.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
  const std::size_t slash = suggested.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::string(kFallbackDownloadName);
  std::string name;
  name.reserve(last.size());
  for (std::size_t i = 0; i < last.size(); ++i) {
    const auto byte = static_cast<unsigned char>(last[i]);
    // 0xC2 followed by 0x80 to 0x9F is the two-byte UTF-8 form of a C1 control; both bytes become
    // a single "_".
    const bool c1 = byte == 0xC2 && i + 1 < last.size() && static_cast<unsigned char>(last[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(last[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) {
      name += '_';
      if (c1) ++i;
    } else {
      name += last[i];
    }
  }
  return name;
}

std::expected<std::filesystem::path, std::string> unique_download_path(
    const std::filesystem::path& folder, std::string_view name,
    const std::function<PathState(const std::filesystem::path&)>& state) {
  // A leading dot names a hidden file, not an extension: ".bashrc (1)".
  const std::size_t dot = name.rfind('.');
  // Example: "report.pdf" gives stem "report" and extension ".pdf", so n=1 tries "report (1).pdf".
  const bool has_extension =
      dot != std::string_view::npos && dot > 0 && name.size() - dot <= kMaxKeptExtensionBytes;
  const std::string_view stem = has_extension ? name.substr(0, dot) : name;
  const std::string_view extension = has_extension ? name.substr(dot) : std::string_view{};

  for (unsigned n = 0; n <= kMaxNumberedNames; ++n) {
    const std::string number = n == 0 ? "" : " (" + std::to_string(n) + ")";
    // Room left for the stem. Example: for n=12 with ".pdf", 255 − 5 − 4 = 246 bytes.
    const std::size_t room = kMaxNameBytes - number.size() - extension.size();
    std::filesystem::path candidate =
        folder / (std::string(utf8_prefix(stem, room)) + number + std::string(extension));
    // Unusable ends the search at once instead of trying further numbers.
    switch (state(candidate)) {
      case PathState::Free:
        return candidate;
      case PathState::Unusable:
        return std::unexpected("cannot look into " + folder.string());
      case PathState::Taken:
        break;
    }
  }
  return std::unexpected("no free name for " + std::string(name) + " in " + folder.string());
}

}  // namespace velloran::shell
