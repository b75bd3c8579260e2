#include "database/temp_folder_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace velloran::database::detail {

namespace {

constexpr std::string_view kTempPrefix = "/.sqlite-temp-";
// Random hex digits after the prefix; with SQLITE_OPEN_EXCLUSIVE a clash
// fails the open instead of sharing a file.
constexpr std::size_t kRandomDigits = 16;

std::atomic<unsigned> next_vfs_number{0};

}  // namespace

// SQLite's VFS record first, in a standard-layout record, so that the
// record SQLite hands back is this shim. The default VFS's methods take the
// record as it stands; it carries that VFS's own application data and path
// limit, so they work unchanged.
struct TempFolderVfs::Shim {
  sqlite3_vfs vfs;
  sqlite3_vfs* base;
  std::string_view folder;
  // Where in each file record the temporary file's name is kept: SQLite
  // may read the name back while the file is open.
  std::size_t name_offset;

  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    auto* self = reinterpret_cast<Shim*>(vfs);
    if (name != nullptr) return self->base->xOpen(self->base, name, file, flags, out_flags);

    unsigned char random[kRandomDigits / 2];
    sqlite3_randomness(sizeof random, random);
    char* path = reinterpret_cast<char*>(file) + self->name_offset;
    std::memcpy(path, self->folder.data(), self->folder.size());
    char* at = path + self->folder.size();
    std::memcpy(at, kTempPrefix.data(), kTempPrefix.size());
    at += kTempPrefix.size();
    for (unsigned char byte : random) {
      *at++ = "0123456789abcdef"[byte >> 4];
      *at++ = "0123456789abcdef"[byte & 15];
    }
    // Names handed to xOpen end in two NULs (SQLite reads URI parameters
    // after the first).
    *at++ = '\0';
    *at = '\0';
    return self->base->xOpen(self->base, path, file, flags | SQLITE_OPEN_DELETEONCLOSE, out_flags);
  }
};

std::expected<std::unique_ptr<TempFolderVfs>, std::string> TempFolderVfs::create(std::string folder) {
  static_assert(std::is_standard_layout_v<Shim>);
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (base == nullptr) return std::unexpected(std::string("SQLite has no default VFS"));
  if (folder.empty()) folder = ".";

  std::unique_ptr<TempFolderVfs> made(new TempFolderVfs());
  made->name_ = "velloran-temp-folder-" + std::to_string(next_vfs_number.fetch_add(1));
  made->shim_ = std::make_unique<Shim>();
  Shim& shim = *made->shim_;
  shim.vfs = *base;
  shim.base = base;
  made->folder_ = std::move(folder);
  shim.folder = made->folder_;
  shim.name_offset = static_cast<std::size_t>(base->szOsFile);
  const std::size_t name_size = shim.folder.size() + kTempPrefix.size() + kRandomDigits + 2;
  shim.vfs.szOsFile = static_cast<int>(shim.name_offset + name_size);
  shim.vfs.pNext = nullptr;
  shim.vfs.zName = made->name_.c_str();
  shim.vfs.xOpen = &Shim::open;
  if (const int rc = sqlite3_vfs_register(&shim.vfs, 0); rc != SQLITE_OK) {
    return std::unexpected(std::string(sqlite3_errstr(rc)));
  }
  return made;
}

TempFolderVfs::~TempFolderVfs() {
  if (shim_) sqlite3_vfs_unregister(&shim_->vfs);
}

}  // namespace velloran::database::detail
