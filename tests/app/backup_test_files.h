#pragma once

// Backup files made and opened the way the backup format says, with a
// manager of the backup password, so a test can craft any document.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "crypto/crypto_manager.h"
#include "item_command_harness.h"
#include "records/json_reader.h"
#include "records/json_writer.h"

namespace velloran::app::testing {

inline void write_backup(const std::string& path, std::string_view backup_password,
                         std::string_view document) {
  auto manager = crypto::CryptoManager::create(backup_password);
  ASSERT_TRUE(manager.has_value());
  auto envelope = manager->encrypt(document);
  ASSERT_TRUE(envelope.has_value());
  std::string text;
  records::write_encrypted_data_json(text, *envelope);
  write_file(path, text);
}

// The document inside a backup file, or a marker text when it does not open.
inline std::string open_backup(const std::string& path, std::string_view backup_password) {
  auto envelope = records::parse_encrypted_data_json(read_file(path));
  if (!envelope) return "<not an envelope: " + envelope.error().message + ">";
  auto manager = crypto::CryptoManager::create(backup_password);
  if (!manager) return "<no manager>";
  auto document = manager->decrypt(*envelope);
  if (!document) return "<" + document.error().display() + ">";
  return *document;
}

// A note's payload sealed as a vault of `master_password` seals it. The
// managers are derived once per password: a derivation takes a while.
inline nlohmann::json sealed_envelope(std::string_view master_password = kMasterPassword) {
  static std::map<std::string, crypto::CryptoManager, std::less<>> managers;
  auto found = managers.find(master_password);
  if (found == managers.end()) {
    auto manager = crypto::CryptoManager::create(master_password);
    EXPECT_TRUE(manager.has_value());
    if (!manager) return nullptr;
    found = managers.emplace(std::string(master_password), std::move(*manager)).first;
  }
  auto envelope = found->second.encrypt(R"({"content":"note text","is_markdown":false})");
  EXPECT_TRUE(envelope.has_value());
  if (!envelope) return nullptr;
  return {{"data", envelope->data}, {"nonce", envelope->nonce}};
}

// A well-formed backup item of its own id and title, its payload sealed
// under the harness's master password.
inline nlohmann::json backup_item(std::string id, std::string title) {
  return {{"id", std::move(id)},
          {"title", std::move(title)},
          {"item_type", "Note"},
          {"encrypted_data", sealed_envelope()},
          {"created_at", "2024-01-01T00:00:00Z"},
          {"updated_at", "2024-01-01T00:00:00Z"},
          {"tags", nlohmann::json::array()}};
}

inline nlohmann::json backup_document(nlohmann::json items) {
  return {{"version", "1.0"}, {"exported_at", "2024-01-01T00:00:00+00:00"}, {"items", std::move(items)}};
}

// A Unix socket's entry in the file system, as a running server leaves one.
inline void make_socket_file(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

inline nlohmann::json backup_args(const std::string& path, std::string_view backup_password) {
  return {{"filePath", path}, {"backupPassword", backup_password}};
}

}  // namespace velloran::app::testing
