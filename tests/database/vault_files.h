#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crypto/crypto_manager.h"

// Real vault files in a private temporary folder, and raw SQL on them that
// bypasses the code under test (to build damaged or old files and to look at
// what was stored).
namespace velloran::database::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vault-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

using Row = std::vector<std::optional<std::string>>;

// Runs SQL on the file through a connection of its own, creating the file if
// needed; returns every row, each column as text or nullopt for NULL.
inline std::vector<Row> raw_sql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return {};
  }
  std::vector<Row> rows;
  auto collect = [](void* out, int n, char** values, char**) {
    Row row;
    for (int i = 0; i < n; ++i)
      row.push_back(values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
    static_cast<std::vector<Row>*>(out)->push_back(std::move(row));
    return 0;
  };
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), collect, &rows, &error) != SQLITE_OK) {
    ADD_FAILURE() << "raw SQL failed: " << (error ? error : "?") << "\n" << sql;
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return rows;
}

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

// Key derivations are slow; every test shares these two managers.
inline constexpr const char* kMasterPassword = "correct horse battery staple";
inline const crypto::CryptoManager& master_manager() {
  static const crypto::CryptoManager manager = *crypto::CryptoManager::create(kMasterPassword);
  return manager;
}
inline constexpr const char* kOtherPassword = "Tr0ub4dor&3";

// The item table as a damaged or foreign file might have it: no types, no
// NOT NULL, so any value can be stored as it is.
inline constexpr const char* kLooseItemsTable =
    "CREATE TABLE vault_items (id PRIMARY KEY, title, item_type, encrypted_data, created_at, updated_at, "
    "tags);";

}  // namespace velloran::database::testing
