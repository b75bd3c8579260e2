#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// File-system steps of the vault's life cycle, kept apart from the commands
// so that they can be exercised on their own.
namespace velloran::app::detail {

// Whether the path's attributes can be read, links followed: a file or a
// directory is there.
[[nodiscard]] bool path_exists(const std::filesystem::path& path);

// Whether the path holds a vault: anything is there, links followed, except a
// regular file without a single table (zero length, or an empty database), as
// a creation cut short leaves it. Such a file holds no data, so a new vault
// may take its place.
[[nodiscard]] bool holds_vault(const std::filesystem::path& path);

// Creates the folder and its missing parents private to the user (0700);
// existing folders are left as they are. Error: the system's text.
[[nodiscard]] std::expected<void, std::string> make_private_directories(const std::filesystem::path& folder);

// Whether the name itself is there, a dangling link included.
[[nodiscard]] bool name_exists(const std::filesystem::path& path);

// Where a new vault at `path` goes: the path itself, or, when it is a
// symbolic link (to a missing name or an empty file), the name the links
// lead to. Error: the system's text (a loop of links, for instance).
[[nodiscard]] std::expected<std::filesystem::path, std::string> creation_target(
    const std::filesystem::path& path);

// The file a new vault is built in before it takes its name: a hidden file
// in the target's folder, private to the user, locked while it lives so that
// a later creation can tell a file left by a killed one from one in the
// making. Removed when it goes, unless it was published.
class ScratchFile {
 public:
  [[nodiscard]] static std::expected<ScratchFile, std::string> create(const std::filesystem::path& folder);
  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&&) = delete;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  // Syncs the file, whatever wrote to it (the only sync a new vault's
  // contents get), and gives it the name `target`, never over a file that
  // holds a vault (the link fails with "File exists"); a file without any
  // table there is replaced. Once no file is left at `target`, the files of
  // `leftovers` (the new vault's companion_file_names) go first: a journal
  // or log beside no vault file is an earlier vault's, and SQLite would
  // replay it into the new one. Then drops the scratch name and syncs the
  // folder. Error: the system's text.
  [[nodiscard]] std::expected<void, std::string> publish(const std::filesystem::path& target,
                                                         std::span<const std::filesystem::path> leftovers);

 private:
  ScratchFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_ = -1;
};

// Removes the scratch files in the folder that no creation holds any more.
void remove_abandoned_scratch_files(const std::filesystem::path& folder);

// The names that hold a vault's rows: the path; where its links lead to a
// vault file (an SQLite database with the vault's tables) or to nothing, the
// names they lead to; and the journal and write-ahead files beside the last
// of those and beside the path. A link to anything else counts as the path
// alone.
[[nodiscard]] std::vector<std::filesystem::path> vault_file_names(const std::filesystem::path& path);

// The journal and write-ahead names of vault_file_names alone, whether or not
// anything is there: SQLite takes what it finds at them for the vault's own.
[[nodiscard]] std::vector<std::filesystem::path> companion_file_names(const std::filesystem::path& path);

// Removes the journal and write-ahead files of the vault at `path`, then the
// file the path resolves to (never a directory), then the symbolic links
// that lead to it; a dangling link is removed on its own, and so is a link
// that leads to anything but a vault file, which stays untouched. Side files
// are removed as names, never followed. Succeeds only when none of
// vault_file_names is left. Error: the system's text.
[[nodiscard]] std::expected<void, std::string> remove_vault_file(const std::filesystem::path& path);

// The folder itself when it is no link, else where its links lead.
[[nodiscard]] std::filesystem::path resolved_folder(const std::filesystem::path& folder);

}  // namespace velloran::app::detail
