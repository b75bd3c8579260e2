#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "app/commands/backup_args.h"
#include "app/commands/backup_document.h"
#include "app/commands/backup_file.h"
#include "app/commands/commands.h"
#include "app/commands/vault_frame.h"
#include "crypto/crypto_manager.h"
#include "crypto/utf8.h"
#include "records/json_reader.h"

namespace velloran::app::commands {

namespace {

constexpr std::string_view kSealedElsewhereText = "Backup items are sealed with another master password";

// The items of the backup file, opened with the backup password. Each stage's
// text is dropped once the next one is read from it.
WorkResult<std::vector<records::VaultItem>> read_backup_file(const BackupArgs& args) {
  records::EncryptedData envelope;
  {
    auto content = read_whole_file(args.file_path);
    if (!content) return std::unexpected(std::move(content.error()));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content->data()),
                                              content->size());
    if (!crypto::check_utf8(bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    auto parsed = records::parse_encrypted_data_json(*content);
    if (!parsed) return std::unexpected(std::move(parsed.error().message));
    envelope = std::move(*parsed);
  }

  auto backup_crypto = crypto::CryptoManager::create(args.backup_password);
  if (!backup_crypto) return std::unexpected(backup_crypto.error().display());
  auto document = backup_crypto->decrypt(envelope);
  if (!document) return std::unexpected(document.error().display());
  envelope = {};
  return read_backup_items(*document);
}

// The backup's own key proves nothing about its items: one that this vault's
// key cannot open (sealed by a vault of another master password, or forged)
// would only ever fail to load, so it refuses the whole backup. Every item is
// tried before the first insert, so what a refusal leaves does not hang on
// where in the file that item stands.
//
// Then inserts in file order, each row committed by itself: an insert the
// vault refuses keeps the rows inserted before it, and an id already present
// (in the vault or earlier in the file) is skipped.
WorkResult<std::string> import_from_file(const database::Database& db, BackupArgs& args) {
  auto items = read_backup_file(args);
  if (!items) return std::unexpected(std::move(items.error()));
  const bool all_open = std::ranges::all_of(
      *items, [&db](const records::VaultItem& item) { return db.opens_with_vault_key(item.encrypted_data); });
  if (!all_open) return std::unexpected(std::string(kSealedElsewhereText));

  std::int32_t imported = 0;
  std::int32_t skipped = 0;
  for (const records::VaultItem& item : *items) {
    auto inserted = db.insert_item(item);
    if (!inserted)
      return std::unexpected("Failed to import item '" + item.title + "': " + inserted.error().detail());
    ++(*inserted ? imported : skipped);
  }
  return "Successfully imported " + std::to_string(imported) + " items from backup (" +
         std::to_string(skipped) + " skipped)";
}

}  // namespace

asio::awaitable<void> import_vault(AppState& state, Call call) {
  return run_in_vault_frame(state, std::move(call), decode_backup_args, import_from_file);
}

}  // namespace velloran::app::commands
