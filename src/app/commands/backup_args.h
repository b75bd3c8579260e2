#pragma once

#include <expected>
#include <string>
#include <utility>

#include "app/args.h"

namespace velloran::app::commands {

// The arguments of both backup commands, read in this order.
struct BackupArgs {
  std::string file_path;
  std::string backup_password;
};

inline std::expected<BackupArgs, ArgError> decode_backup_args(const Args& args) {
  auto file_path = args.text("filePath");
  if (!file_path) return std::unexpected(std::move(file_path.error()));
  auto backup_password = args.text("backupPassword");
  if (!backup_password) return std::unexpected(std::move(backup_password.error()));
  return BackupArgs{std::move(*file_path), std::move(*backup_password)};
}

}  // namespace velloran::app::commands
