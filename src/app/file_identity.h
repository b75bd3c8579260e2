#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What names a file: its identity on the device, and the links that lead to
// it. Export, vault creation and self-destruct all decide here whether two
// names are one file and where a name's links end.
namespace velloran::app {

// A file as its device and inode number: two paths that agree here name the
// same file, whatever links or ".." lead to it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

[[nodiscard]] FileIdentity identity_of(const struct stat& info);

// The identity of what `path` leads to, links followed; none when nothing
// can be found there (or the path holds a NUL byte).
[[nodiscard]] std::optional<FileIdentity> file_identity(const std::string& path);

// Whether the two paths name one entry of one folder, whether or not anything
// is there: the same last name in folders of the same identity. A link at the
// last name is not followed.
[[nodiscard]] bool same_entry(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `path` itself, no link followed, still names the file open at `fd`.
[[nodiscard]] bool names_file(const std::string& path, int fd);

// The kernel's own bound on links followed in one look-up.
inline constexpr int kMaxLinkHops = 40;

// The path and each name its symbolic links lead to, in order: the last one
// is no link (it may be missing). A relative link is read from the link's
// own folder, ".." left for the kernel to resolve. Error: the errno value
// (ELOOP past kMaxLinkHops links).
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, int> link_chain(
    const std::filesystem::path& path);

}  // namespace velloran::app
