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

// A file whose syncs are left to its owner: SQLite's record of it points at
// these methods, which hand everything but the syncs on to the default VFS's
// own record of the file, kept right after this one.
struct OwnerSyncedFile {
  sqlite3_file file;
  sqlite3_file* real;

  static sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<OwnerSyncedFile*>(file)->real; }
  static const sqlite3_io_methods& methods_of(sqlite3_file* file) { return *real_of(file)->pMethods; }

  static int close(sqlite3_file* f) { return methods_of(f).xClose(real_of(f)); }
  static int read(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
    return methods_of(f).xRead(real_of(f), out, n, at);
  }
  static int write(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
    return methods_of(f).xWrite(real_of(f), in, n, at);
  }
  static int truncate(sqlite3_file* f, sqlite3_int64 size) {
    return methods_of(f).xTruncate(real_of(f), size);
  }
  static int sync(sqlite3_file*, int) { return SQLITE_OK; }
  static int file_size(sqlite3_file* f, sqlite3_int64* size) {
    return methods_of(f).xFileSize(real_of(f), size);
  }
  static int lock(sqlite3_file* f, int level) { return methods_of(f).xLock(real_of(f), level); }
  static int unlock(sqlite3_file* f, int level) { return methods_of(f).xUnlock(real_of(f), level); }
  static int check_reserved_lock(sqlite3_file* f, int* out) {
    return methods_of(f).xCheckReservedLock(real_of(f), out);
  }
  static int file_control(sqlite3_file* f, int op, void* arg) {
    return methods_of(f).xFileControl(real_of(f), op, arg);
  }
  static int sector_size(sqlite3_file* f) { return methods_of(f).xSectorSize(real_of(f)); }
  static int device_characteristics(sqlite3_file* f) {
    return methods_of(f).xDeviceCharacteristics(real_of(f));
  }
  static int shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return methods_of(f).xShmMap(real_of(f), region, size, extend, out);
  }
  static int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return methods_of(f).xShmLock(real_of(f), offset, n, flags);
  }
  static void shm_barrier(sqlite3_file* f) { methods_of(f).xShmBarrier(real_of(f)); }
  static int shm_unmap(sqlite3_file* f, int delete_flag) {
    return methods_of(f).xShmUnmap(real_of(f), delete_flag);
  }
  static int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    return methods_of(f).xFetch(real_of(f), at, n, out);
  }
  static int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    return methods_of(f).xUnfetch(real_of(f), at, p);
  }

  // The default VFS's files have every method of version 3.
  static constexpr sqlite3_io_methods kMethods = {
      .iVersion = 3,
      .xClose = &close,
      .xRead = &read,
      .xWrite = &write,
      .xTruncate = &truncate,
      .xSync = &sync,
      .xFileSize = &file_size,
      .xLock = &lock,
      .xUnlock = &unlock,
      .xCheckReservedLock = &check_reserved_lock,
      .xFileControl = &file_control,
      .xSectorSize = &sector_size,
      .xDeviceCharacteristics = &device_characteristics,
      .xShmMap = &shm_map,
      .xShmLock = &shm_lock,
      .xShmBarrier = &shm_barrier,
      .xShmUnmap = &shm_unmap,
      .xFetch = &fetch,
      .xUnfetch = &unfetch,
  };
};

constexpr std::size_t aligned(std::size_t n) {
  return (n + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
}

}  // namespace

// SQLite's VFS record first, in a standard-layout record, so that the
// record SQLite hands back is this shim. The default VFS's methods take the
// record as it stands; it carries that VFS's own application data and path
// limit, so they work unchanged.
struct TempFolderVfs::Shim {
  sqlite3_vfs vfs;
  sqlite3_vfs* base;
  std::string_view folder;
  // Where in each file record the default VFS's own record of the file
  // begins: at once, or after an OwnerSyncedFile.
  std::size_t real_offset;
  // Where in each file record the temporary file's name is kept: SQLite
  // may read the name back while the file is open.
  std::size_t name_offset;

  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    auto* self = reinterpret_cast<Shim*>(vfs);
    auto* real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + self->real_offset);
    int rc = SQLITE_OK;
    if (name != nullptr) {
      rc = self->base->xOpen(self->base, name, real, flags, out_flags);
    } else {
      rc = self->base->xOpen(self->base, self->temporary_name(file), real, flags | SQLITE_OPEN_DELETEONCLOSE,
                             out_flags);
    }
    if (real != file) {
      auto* owner_synced = reinterpret_cast<OwnerSyncedFile*>(file);
      owner_synced->real = real;
      // A file that did not open is not closed: SQLite goes by its methods.
      owner_synced->file.pMethods = real->pMethods != nullptr ? &OwnerSyncedFile::kMethods : nullptr;
    }
    return rc;
  }

  // A fresh name in the folder, written into the file's record.
  char* temporary_name(sqlite3_file* file) const {
    unsigned char random[kRandomDigits / 2];
    sqlite3_randomness(sizeof random, random);
    char* path = reinterpret_cast<char*>(file) + name_offset;
    std::memcpy(path, folder.data(), folder.size());
    char* at = path + folder.size();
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
    return path;
  }
};

std::expected<std::unique_ptr<TempFolderVfs>, std::string> TempFolderVfs::create(std::string folder,
                                                                                 FileSyncs syncs) {
  static_assert(std::is_standard_layout_v<Shim> && std::is_standard_layout_v<OwnerSyncedFile>);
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
  shim.real_offset = syncs == FileSyncs::ByOwner ? aligned(sizeof(OwnerSyncedFile)) : 0;
  shim.name_offset = shim.real_offset + static_cast<std::size_t>(base->szOsFile);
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
