#pragma once

#include <openssl/crypto.h>

#include <expected>
#include <string>
#include <utility>

#include "app/args.h"
#include "crypto/wiped_on_exit.h"

namespace velloran::app::commands {

// The arguments of both backup commands, read in this order. The password is
// the only copy (moved out of the call's arguments) and is wiped when it goes.
struct BackupArgs {
  std::string file_path;
  std::string backup_password;

  ~BackupArgs() { OPENSSL_cleanse(backup_password.data(), backup_password.capacity()); }
};

inline std::expected<BackupArgs, ArgError> decode_backup_args(const ConsumingArgs& args) {
  auto file_path = args.text("filePath");
  if (!file_path) return std::unexpected(std::move(file_path.error()));
  auto backup_password = args.take_text("backupPassword");
  if (!backup_password) return std::unexpected(std::move(backup_password.error()));
  // A short password is copied out, not moved: the local goes wiped too.
  const crypto::WipedOnExit wipe_local(*backup_password);
  return BackupArgs{std::move(*file_path), std::move(*backup_password)};
}

}  // namespace velloran::app::commands
