#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/timestamp.h"

namespace velloran::records {

enum class ItemType { Note, Password, Document };

// "Note", "Password" or "Document".
[[nodiscard]] const char* item_type_name(ItemType type);
// The kind with exactly that name (letter case significant), if any.
[[nodiscard]] std::optional<ItemType> item_type_from_name(std::string_view name);

// The envelope of one payload: Base64 of ciphertext+tag, Base64 of the nonce.
struct EncryptedData {
  std::string data;
  std::string nonce;

  friend bool operator==(const EncryptedData&, const EncryptedData&) = default;
};

// A JSON string read out of a text that outlives it: a view of its bytes in
// that text where it holds no escape, else its own unescaped copy.
struct TextInJson {
  std::string_view in_place;
  std::optional<std::string> unescaped;

  [[nodiscard]] std::string_view text() const { return unescaped ? std::string_view(*unescaped) : in_place; }
};

// An envelope read without copying its texts out of the JSON text it came
// from (a document's is megabytes): valid while that text is.
struct EncryptedDataText {
  TextInJson data;
  TextInJson nonce;
};

struct NoteData {
  std::string content;
  bool is_markdown = false;

  friend bool operator==(const NoteData&, const NoteData&) = default;
};

struct PasswordData {
  std::string username;
  std::string password;
  std::optional<std::string> website;
  std::optional<std::string> notes;

  friend bool operator==(const PasswordData&, const PasswordData&) = default;
};

struct DocumentData {
  std::string filename;
  std::string file_data;
  std::uint64_t file_size = 0;
  std::string mime_type;
  std::optional<std::string> notes;

  friend bool operator==(const DocumentData&, const DocumentData&) = default;
};

// A document's payload read without copying its texts out of the plaintext
// it came from (the file data is megabytes): valid while that text is.
struct DocumentDataText {
  TextInJson filename;
  TextInJson file_data;
  std::uint64_t file_size = 0;
  TextInJson mime_type;
  std::optional<TextInJson> notes;
};

struct VaultItem {
  std::string id;
  std::string title;
  ItemType item_type = ItemType::Note;
  EncryptedData encrypted_data;
  Timestamp created_at;
  Timestamp updated_at;
  std::vector<std::string> tags;

  friend bool operator==(const VaultItem&, const VaultItem&) = default;
};

// An item read without copying its texts out of the row they are stored in
// (a listing writes thousands straight into its reply): valid while that row
// and `tags` are.
struct VaultItemText {
  std::string_view id;
  std::string_view title;
  ItemType item_type = ItemType::Note;
  EncryptedDataText encrypted_data;
  TimestampInText created_at;
  TimestampInText updated_at;
  std::span<const std::string> tags;
};

struct VaultStats {
  std::int64_t total_items = 0;
  std::int64_t notes_count = 0;
  std::int64_t passwords_count = 0;
  std::int64_t documents_count = 0;
  std::int64_t total_storage_bytes = 0;
  std::optional<Timestamp> last_accessed;

  friend bool operator==(const VaultStats&, const VaultStats&) = default;
};

// A reader's failure: one message text. Text readers end it with
// " at line L column C"; value readers carry no position.
struct ReaderError {
  std::string message;
};

}  // namespace velloran::records
