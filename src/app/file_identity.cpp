/*
 * Tells whether names lead to one file by comparing device and inode numbers, and traces symbolic
 * links one hop at a time. file_identity follows links, while names_file compares the lstat of a
 * name with the fstat of an open handle. same_entry compares last names and the identities of
 * their parent folders, and link_chain lists each target until it reaches something that is not a
 * link.
 */
#include "app/file_identity.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace velloran::app {

FileIdentity identity_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identity_of(info);
}

bool same_entry(const std::filesystem::path& a, const std::filesystem::path& b) {
  // A path ending in a separator has an empty last name, so it never matches, not even itself.
  if (a.filename().empty() || a.filename() != b.filename()) return false;
  auto folder_of = [](const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path().string() : std::string(".");
  };
  const auto folder = file_identity(folder_of(a));
  return folder && folder == file_identity(folder_of(b));
}

bool names_file(const std::string& path, int fd) {
  struct stat by_name {};
  struct stat by_handle {};
  return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_handle) == 0 &&
         identity_of(by_name) == identity_of(by_handle);
}

std::expected<std::vector<std::filesystem::path>, int> link_chain(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> chain{path};
  for (int hop = 0;; ++hop) {
    struct stat info {};
    if (::lstat(chain.back().c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return chain;
    if (hop == kMaxLinkHops) return std::unexpected(ELOOP);
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(chain.back(), error);
    if (error) return std::unexpected(error.value());
    if (target.empty()) return std::unexpected(ENOENT);
    // A relative target is joined to the link's folder: a link /d/v pointing to ../x gives
    // /d/../x, left unnormalised.
    if (target.is_relative()) target = chain.back().parent_path() / target;
    chain.push_back(std::move(target));
  }
}

}  // namespace velloran::app
