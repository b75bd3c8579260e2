#pragma once

#include <expected>
#include <memory>
#include <string>

namespace velloran::database::detail {

// Whether SQLite's syncs of a file reach the disk. Left to the owner, they do
// nothing: for a file that nobody else sees before its owner syncs it whole
// itself (a vault in the making), whose every commit would otherwise wait for
// the disk several times over.
enum class FileSyncs { BySqlite, ByOwner };

// An SQLite VFS that is the default one, except that the files SQLite makes
// without a name (sorts too large for memory, statement journals, temporary
// tables) are created in one folder instead of the system's temporary
// folder, and unlinked at once as SQLite does there, and that SQLite's syncs
// may be left to the files' owner (FileSyncs). Registered under a name of its
// own for as long as it lives; every connection opened with that name must be
// closed before it goes.
class TempFolderVfs {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<TempFolderVfs>, std::string> create(
      std::string folder, FileSyncs syncs = FileSyncs::BySqlite);

  TempFolderVfs(const TempFolderVfs&) = delete;
  TempFolderVfs& operator=(const TempFolderVfs&) = delete;
  ~TempFolderVfs();

  // The name to pass to sqlite3_open_v2.
  [[nodiscard]] const char* name() const { return name_.c_str(); }

 private:
  struct Shim;
  TempFolderVfs() = default;

  std::unique_ptr<Shim> shim_;
  std::string name_;
  std::string folder_;
};

}  // namespace velloran::database::detail
