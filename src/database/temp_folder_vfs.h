#pragma once

#include <expected>
#include <memory>
#include <string>

namespace velloran::database::detail {

// An SQLite VFS that is the default one, except that the files SQLite makes
// without a name (sorts too large for memory, statement journals, temporary
// tables) are created in one folder instead of the system's temporary
// folder, and unlinked at once as SQLite does there. Registered under a name
// of its own for as long as it lives; every connection opened with that name
// must be closed before it goes.
class TempFolderVfs {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<TempFolderVfs>, std::string> create(std::string folder);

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
