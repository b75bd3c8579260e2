#pragma once

// Drives item and backup commands through the real dispatcher on a real
// thread pool, against real vault files in a temporary folder.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "app_test_support.h"
#include "crypto/crypto_manager.h"
#include "database/database.h"

namespace velloran::app::testing {

inline constexpr std::string_view kMasterPassword = "correct horse battery";

// A fresh folder under the system's temporary folder, removed with all it
// holds.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velloran-commands-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Runs statements on a vault file beside the pool, to stage rows and
// triggers that the commands cannot make.
inline void exec_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string text = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

inline std::string query_text(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      if (const auto* text = sqlite3_column_text(statement, 0)) value = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

// The text of a failed reply, or a marker that makes a comparison fail
// readably when the reply succeeded.
inline std::string error_of(const Reply& reply) {
  if (reply.ok) return "<success: " + reply.json + ">";
  return nlohmann::json::parse(reply.json).get<std::string>();
}

inline nlohmann::json value_of(const Reply& reply) {
  EXPECT_TRUE(reply.ok) << reply.json;
  if (!reply.ok) return nullptr;
  return nlohmann::json::parse(reply.json);
}

// The app harness with a vault of its own: a file in a temporary folder,
// installed in the slot the way vault opening installs it.
class CommandHarness {
 public:
  // Opens a new vault file in the folder as vault opening leaves it: the
  // Database in the slot holding the manager of `master_password`.
  void open_vault(std::string_view master_password = kMasterPassword, std::string_view name = "vault.db") {
    vault_path_ = folder_.file(name);
    write_file(vault_path_, "");
    auto db = database::Database::open("sqlite:" + vault_path_);
    ASSERT_TRUE(db.has_value()) << db.error().display();
    auto manager = crypto::CryptoManager::create(master_password);
    ASSERT_TRUE(manager.has_value());
    db->set_crypto(std::move(*manager));
    auto guard = hold_database();
    if (state().database.value) state().database.value->close();
    state().database.value = std::move(*db);
  }

  std::future<Reply> send(std::string name, nlohmann::json args = nlohmann::json::object()) {
    return app_.send(std::move(name), std::move(args));
  }

  Reply call(std::string name, nlohmann::json args = nlohmann::json::object()) {
    return app_.call(std::move(name), std::move(args));
  }

  // The database slot, taken as a command takes it; the commands queue
  // behind the returned guard until it goes.
  AsyncMutex::Guard hold_database() {
    return asio::co_spawn(app_.pool(), state().database.mutex.lock(), asio::use_future).get();
  }

  // A new note's id.
  std::string add_note(std::string title, std::string content = "text") {
    const auto item =
        value_of(call("create_note", {{"title", title}, {"content", content}, {"isMarkdown", false}}));
    return item.is_object() ? item["id"].get<std::string>() : std::string();
  }

  [[nodiscard]] AppState& state() { return app_.state(); }
  [[nodiscard]] const TempFolder& folder() const { return folder_; }
  [[nodiscard]] const std::string& vault_path() const { return vault_path_; }

 private:
  TempFolder folder_;
  std::string vault_path_;
  Harness app_;
};

}  // namespace velloran::app::testing
