#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "crypto/crypto_manager.h"
#include "support/passwords.h"
#include "support/raw_sql.h"
#include "support/temp_folder.h"

// Real vault files in a private temporary folder, and raw SQL on them that
// bypasses the code under test.
namespace velloran::database::testing {

using ::velloran::testing::kMasterPassword;
using ::velloran::testing::kOtherPassword;
using ::velloran::testing::raw_sql;
using ::velloran::testing::Row;
using ::velloran::testing::sql_quote;
using ::velloran::testing::TempFolder;

// What this process holds open, as /proc names it: one path per descriptor,
// " (deleted)" appended to a file that was unlinked.
inline std::vector<std::string> open_file_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error) names.push_back(target.string());
  }
  return names;
}

inline std::string url_of(const std::filesystem::path& file) { return "sqlite:" + file.string(); }

// Key derivations are slow; every test shares this manager.
inline const crypto::CryptoManager& master_manager() {
  static const crypto::CryptoManager manager = *crypto::CryptoManager::create(kMasterPassword);
  return manager;
}

// The item table as a damaged or foreign file might have it: no types, no
// NOT NULL, so any value can be stored as it is.
inline constexpr const char* kLooseItemsTable =
    "CREATE TABLE vault_items (id PRIMARY KEY, title, item_type, encrypted_data, created_at, updated_at, "
    "tags);";

}  // namespace velloran::database::testing
