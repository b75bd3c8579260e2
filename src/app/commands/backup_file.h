#pragma once

#include <expected>
#include <string>
#include <string_view>

// Whole-file access for backups. Failures carry the file system's text, the
// system's message followed by " (os error N)".
namespace velloran::app::commands {

// Replaces the file at `path` with `content` so that a reader sees either the
// old file or the whole new one: the bytes go to a fresh temporary file in
// the same folder (created exclusively, mode 0600), are flushed to disk and
// only then renamed over `path`. On failure the temporary is removed and
// whatever was at `path` stays as it was.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::string& path,
                                                                     std::string_view content);

// The whole content of the file at `path`, as bytes (not checked as text).
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(const std::string& path);

}  // namespace velloran::app::commands
