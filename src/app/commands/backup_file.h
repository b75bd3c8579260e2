#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_identity.h"

// Whole-file access for backups. Failures carry the file system's text, the
// system's message followed by " (os error N)", or one of the texts below.
namespace velloran::app::commands {

inline constexpr std::string_view kExportOntoVaultText = "Cannot export onto the vault file itself";
inline constexpr std::string_view kExportOverSpecialFileText = "Cannot export over a device, pipe or socket";
inline constexpr std::string_view kExportInProgressText = "Another export to this file is in progress";
inline constexpr std::string_view kImportFromSpecialFileText = "Cannot import from a device, pipe or socket";

// What a backup must never take the place of: the vault's files, by whatever
// name leads to them, and the names of its journal and write-ahead files,
// whether or not anything is there yet.
struct VaultFiles {
  std::vector<FileIdentity> files;
  std::vector<std::filesystem::path> companions;
};

// Writes `content` as the whole file at `path`, links followed (a dangling
// link creates its target). A new or existing regular file is replaced so
// that a reader sees either the old file or the whole new one: the bytes go
// to a hidden partial file in the same folder (mode 0600), are flushed to
// disk and only then renamed over the target; on failure the partial file is
// removed and the target stays as it was. The partial file's name is short
// and fixed for each target, so a partial file left by a killed write is
// replaced by the next write to that target.
//
// An existing target is written only where a direct write would be allowed:
// one that cannot be opened for writing gives that failure's text. A
// writable file in a folder that takes no new file is rewritten in place.
// A device, pipe or socket is refused untouched, and so is anything of
// `vault`.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::string& path,
                                                                     std::string_view content,
                                                                     const VaultFiles& vault = {});

// The whole content of the regular file at `path`, as bytes (not checked as
// text). Anything else is refused before a byte is read: a pipe could block
// for ever and a device could never end.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(const std::string& path);

}  // namespace velloran::app::commands
