#include "app/vault_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>
#include <utility>

#include "app/file_identity.h"
#include "app/os_error.h"
#include "database/database.h"

namespace velloran::app::detail {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kScratchPrefix = ".velloran-new-vault-";
constexpr std::string_view kJournalSuffix = "-journal";
// The files SQLite keeps beside a database: the rollback journal and the
// write-ahead log with its index. They hold rows as the file does.
constexpr std::string_view kCompanionSuffixes[] = {kJournalSuffix, "-wal", "-shm"};

std::unexpected<std::string> system_error(int errno_value) {
  return std::unexpected(os_error_text(errno_value));
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Moves `from` to `to` unless something is at `to`; where the file system has
// no such rename, a hard link and an unlink do the same.
int move_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// The link chain of `path` followed by the companion files beside its last
// name and beside `path`.
std::vector<fs::path> with_companions(std::vector<fs::path> names, const fs::path& path) {
  const fs::path data = names.back();
  for (const fs::path& base : {data, path}) {
    for (std::string_view suffix : kCompanionSuffixes)
      names.emplace_back(base.string() + std::string(suffix));
    if (data == path) break;
  }
  return names;
}

// Whether the name, no link followed, is a regular file that is plainly a
// vault: an SQLite database with the vault's items table. Nothing but a
// regular file is opened, so a device or a fifo is never touched.
bool is_vault_database(const fs::path& name) {
  struct stat attributes {};
  if (::lstat(name.c_str(), &attributes) != 0 || !S_ISREG(attributes.st_mode)) return false;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // Every SQLite database begins with these 16 bytes, the NUL included.
  static constexpr char kHeader[] = "SQLite format 3";
  char header[sizeof kHeader] = {};
  const bool sqlite = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                      std::memcmp(header, kHeader, sizeof header) == 0;
  const bool same_file = app::names_file(name.string(), fd);
  ::close(fd);
  return sqlite && same_file && database::holds_vault_tables(name.string());
}

// The part of the path's link chain that is the vault's: all of it when the
// links lead to a vault file or to nothing at all, else the path alone. A
// link to anything else (a file of the user's, a device, a folder) is the
// vault's name only: it goes as a link, and what it leads to, with the files
// beside that, stays as it is.
std::vector<fs::path> vault_chain(std::vector<fs::path> chain) {
  if (chain.size() > 1 && name_exists(chain.back()) && !is_vault_database(chain.back())) chain.resize(1);
  return chain;
}

}  // namespace

bool path_exists(const fs::path& path) {
  struct stat attributes {};
  return ::stat(path.c_str(), &attributes) == 0;
}

bool name_exists(const fs::path& path) {
  struct stat attributes {};
  return ::lstat(path.c_str(), &attributes) == 0;
}

bool holds_vault(const fs::path& path) {
  struct stat attributes {};
  if (::stat(path.c_str(), &attributes) != 0) return false;
  if (!S_ISREG(attributes.st_mode)) return true;
  return attributes.st_size != 0 && !database::holds_no_table(path.string());
}

std::expected<void, std::string> make_private_directories(const fs::path& folder) {
  struct stat attributes {};
  if (::stat(folder.c_str(), &attributes) == 0) {
    if (S_ISDIR(attributes.st_mode)) return {};
    return system_error(EEXIST);
  }
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (auto made = make_private_directories(parent); !made) return made;
  }
  if (::mkdir(folder.c_str(), 0700) != 0) {
    const int error = errno;
    // Someone else may have made it meanwhile; a folder is all we ask for.
    if (error == EEXIST && ::stat(folder.c_str(), &attributes) == 0 && S_ISDIR(attributes.st_mode)) return {};
    return system_error(error);
  }
  return {};
}

std::expected<fs::path, std::string> creation_target(const fs::path& path) {
  auto chain = app::link_chain(path);
  if (!chain) return system_error(chain.error());
  return chain->back();
}

std::expected<ScratchFile, std::string> ScratchFile::create(const fs::path& folder) {
  std::string name = (folder / (std::string(kScratchPrefix) + "XXXXXX")).string();
  // mkostemp makes the file 0600 whatever the umask.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  // Nobody else knows the name yet, so the lock is ours at once.
  ::flock(fd, LOCK_EX | LOCK_NB);
  return ScratchFile(fs::path(name), fd);
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
  other.path_.clear();
}

ScratchFile::~ScratchFile() {
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    ::unlink((path_.string() + std::string(kJournalSuffix)).c_str());
  }
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> ScratchFile::publish(const fs::path& target,
                                                      std::span<const fs::path> leftovers) {
  if (::fsync(fd_) != 0) return system_error(errno);
  {
    // Two creations in this process must not both find the same empty file
    // and each put a vault in its place.
    static std::mutex publishing;
    std::lock_guard lock(publishing);
    struct stat attributes {};
    if (::lstat(target.c_str(), &attributes) == 0 && S_ISREG(attributes.st_mode) && !holds_vault(target)) {
      ::unlink(target.c_str());
    }
    // Beside a vault that appeared meanwhile they are its own, and the move
    // below refuses to replace it anyway.
    if (!name_exists(target)) {
      for (const fs::path& leftover : leftovers) {
        if (::unlink(leftover.c_str()) != 0 && errno != ENOENT) return system_error(errno);
      }
    }
    if (const int error = move_no_replace(path_, target); error != 0) return system_error(error);
  }
  path_.clear();
  sync_folder(target.parent_path());
  return {};
}

void remove_abandoned_scratch_files(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kScratchPrefix) || name.ends_with(kJournalSuffix)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A creation in the making holds its lock; one that was killed does not.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(entry.path().c_str());
      ::unlink((entry.path().string() + std::string(kJournalSuffix)).c_str());
    }
    ::close(fd);
  }
}

std::vector<fs::path> vault_file_names(const fs::path& path) {
  auto chain = app::link_chain(path);
  return with_companions(chain ? vault_chain(std::move(*chain)) : std::vector{path}, path);
}

std::vector<fs::path> companion_file_names(const fs::path& path) {
  auto chain = app::link_chain(path);
  std::vector<fs::path> links = chain ? std::move(*chain) : std::vector{path};
  const std::size_t link_count = links.size();
  std::vector<fs::path> names = with_companions(std::move(links), path);
  names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(link_count));
  return names;
}

std::expected<void, std::string> remove_vault_file(const fs::path& path) {
  auto chain = app::link_chain(path);
  if (!chain) return system_error(chain.error());
  *chain = vault_chain(std::move(*chain));
  // The journal and write-ahead files before the data: SQLite replays a hot
  // journal or a log into whatever file next has the vault's name, so killed
  // between the two steps in the other order this would leave an earlier
  // vault's pages for the next vault to take in. In this order a kill leaves
  // this vault's own file, at worst without the rollback of a write a crash
  // cut short, and the next self-destruct removes it. One that refuses to go
  // does not keep the data: that is what must go above all, and a new vault
  // clears such a file before it takes the name. The journal of a file
  // already gone can still be there, and a dangling link's target is
  // missing already.
  int companion_error = 0;
  const std::vector<fs::path> names = with_companions(*chain, path);
  for (const fs::path& companion : std::span(names).subspan(chain->size())) {
    if (::unlink(companion.c_str()) != 0 && errno != ENOENT && companion_error == 0) companion_error = errno;
  }
  const fs::path& data = chain->back();
  if (::unlink(data.c_str()) != 0 && errno != ENOENT) return system_error(errno);
  // The links last, once nothing is left where they lead: the next attempt
  // finds what is still there through them.
  if (companion_error != 0) return system_error(companion_error);
  for (std::size_t i = 0; i + 1 < chain->size(); ++i) {
    if (::unlink((*chain)[i].c_str()) != 0 && errno != ENOENT) return system_error(errno);
  }
  if (std::ranges::any_of(names, name_exists)) return system_error(EEXIST);
  return {};
}

fs::path resolved_folder(const fs::path& folder) {
  std::error_code error;
  fs::path resolved = fs::canonical(folder, error);
  return error ? folder : resolved;
}

}  // namespace velloran::app::detail
