#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/backup_args.h"
#include "app/commands/backup_document.h"
#include "app/commands/backup_file.h"
#include "app/commands/commands.h"
#include "app/commands/vault_frame.h"
#include "app/data_dir.h"
#include "app/vault_file.h"
#include "crypto/crypto_manager.h"
#include "records/json_writer.h"

namespace velloran::app::commands {

namespace {

// What a backup must never replace: the open vault's files, and the data
// folder's vault files should the open one have been reached by another name.
VaultFiles vault_files(const database::Database& db) {
  std::vector<std::filesystem::path> vaults{db.file_path()};
  if (auto home = roaming_data_dir()) vaults.push_back(*home / kDataFolderName / kVaultFileName);
  VaultFiles files;
  for (const auto& vault : vaults) {
    if (auto identity = file_identity(vault.string())) files.files.push_back(*identity);
    std::ranges::move(app::detail::companion_file_names(vault), std::back_inserter(files.companions));
  }
  return files;
}

// Runs with the database slot held throughout, so the items and the
// statistics describe the same vault. Each stage's text is dropped as soon as
// the next one exists, so the peak is the encryption's own: the document, its
// ciphertext and that ciphertext's Base64 at once.
WorkResult<std::string> export_to_file(const database::Database& db, BackupArgs& args) {
  std::string document;
  {
    auto items = db.get_all_items();
    if (!items) return std::unexpected(items.error().display());
    auto stats = db.get_stats();
    if (!stats) return std::unexpected(stats.error().display());
    auto written = write_backup_document(std::move(*items), *stats, records::now_utc());
    if (!written) return std::unexpected(std::move(written.error()));
    document = std::move(*written);
  }

  auto backup_crypto = crypto::CryptoManager::create(args.backup_password);
  if (!backup_crypto) return std::unexpected(backup_crypto.error().display());
  std::string file_text;
  {
    auto envelope = backup_crypto->encrypt(std::string_view(document));
    if (!envelope) return std::unexpected(envelope.error().display());
    std::string().swap(document);
    records::write_encrypted_data_json(file_text, *envelope);
  }

  if (auto saved = write_file_atomically(args.file_path, file_text, vault_files(db)); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return "Vault exported successfully to " + args.file_path;
}

}  // namespace

asio::awaitable<void> export_vault(AppState& state, Call call) {
  return run_in_vault_frame(state, std::move(call), decode_backup_args, export_to_file);
}

}  // namespace velloran::app::commands
