#pragma once

// Drives item and backup commands through the real dispatcher on a real
// thread pool, against real vault files in a temporary folder.

#include <gtest/gtest.h>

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
#include "support/passwords.h"
#include "support/raw_sql.h"
#include "support/temp_folder.h"

namespace velloran::app::testing {

// The suites state the commands' arguments and replies as JSON values.
using nlohmann::json;
using ::velloran::testing::kMasterPassword;
using ::velloran::testing::TempFolder;

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Statements run on a vault file beside the pool, to stage rows and
// triggers that the commands cannot make.
using ::velloran::testing::raw_sql;
using ::velloran::testing::raw_sql_text;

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
