#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "crypto/crypto_manager.h"
#include "database/connection_pool.h"
#include "database/database_error.h"
#include "records/records.h"

namespace velloran::database {

// Which payload record `decrypt_item` reads the plaintext as.
enum class PayloadKind { Note, Password, Document };

using Payload = std::variant<records::NoteData, records::PasswordData, records::DocumentData>;

// A document's payload read in place: its texts are views into the plaintext
// it holds (a large file's data is not copied out of it), and that plaintext
// is wiped when it goes or is replaced.
class DecryptedDocument {
 public:
  DecryptedDocument(std::unique_ptr<std::string> plaintext, records::DocumentDataText fields)
      : plaintext_(std::move(plaintext)), fields_(std::move(fields)) {}
  DecryptedDocument(DecryptedDocument&&) noexcept = default;
  DecryptedDocument& operator=(DecryptedDocument&& other) noexcept;
  DecryptedDocument(const DecryptedDocument&) = delete;
  DecryptedDocument& operator=(const DecryptedDocument&) = delete;
  ~DecryptedDocument() { wipe(); }

  // The document's JSON text as records' document writer writes it, after
  // which this holds nothing. A plaintext already in that form, as every
  // payload sealed here is, is that text: handed over whole rather than
  // copied, it leaves as written texts do, unwiped.
  [[nodiscard]] std::string take_json();

 private:
  void wipe() noexcept;

  // Held by pointer so that moving this keeps the views' text in place.
  std::unique_ptr<std::string> plaintext_;
  records::DocumentDataText fields_;
};

// A new vault in the making, in a file that nobody else can see yet: its two
// tables are made as soon as it starts, inside one transaction that takes the
// verifier row once the key is there, so that what needs no key can be done
// while the key is still being derived. SQLite's syncs of the file are left
// to its owner, who syncs it whole once before anyone can see it (as the
// scratch file's publishing does): a commit would otherwise wait for the
// disk four times. Should it go unfinished, the transaction goes back. No
// connection stays on the file once it has finished or gone.
class NewVault {
 public:
  // Opens the file at `url` ("sqlite:" + path; it must exist and be empty,
  // and is never created) and makes the tables.
  [[nodiscard]] static std::expected<NewVault, DatabaseError> start(std::string_view url);

  NewVault(NewVault&& other) noexcept
      : pool_(std::move(other.pool_)), connection_(std::exchange(other.connection_, std::nullopt)) {}
  NewVault& operator=(NewVault&&) = delete;
  NewVault(const NewVault&) = delete;
  NewVault& operator=(const NewVault&) = delete;
  ~NewVault() { abandon(); }

  // Adds the verifier row of `key` and commits, once; on failure the
  // transaction goes back at once.
  [[nodiscard]] std::expected<void, DatabaseError> finish(const crypto::DerivedKey& key);

 private:
  NewVault(std::shared_ptr<ConnectionPool> pool, detail::PooledConnection connection)
      : pool_(std::move(pool)), connection_(std::move(connection)) {}

  // Ends a transaction still open and closes the pool.
  void abandon() noexcept;

  std::shared_ptr<ConnectionPool> pool_;
  std::optional<detail::PooledConnection> connection_;
};

// The open vault file: the connection pool and the database's own copy of the
// vault's CryptoManager. Operations block the calling thread while SQLite
// runs; callers hold the database slot's mutex around them. Every statement
// runs by itself, outside any transaction.
class Database {
 public:
  // Database::new: "sqlite:" + path. Opens the pool (never creating the
  // file) and creates the two tables.
  [[nodiscard]] static std::expected<Database, DatabaseError> open(std::string_view url);

  // Makes the file at `url`, which must exist and be empty, a new vault: the
  // two tables and the verifier row of `key`, as NewVault builds them in
  // one go, syncs left to the caller. No connection stays on the file when
  // this returns.
  [[nodiscard]] static std::expected<void, DatabaseError> build_new_vault(std::string_view url,
                                                                          const crypto::DerivedKey& key);

  Database(Database&&) noexcept = default;
  Database& operator=(Database&&) noexcept = default;
  ~Database();

  // Returns once the pool holds no connection on the file any more.
  void close();

  // Checks against the verifier row, or in a file without one against the
  // first stored item. Changes nothing.
  // The key form serves callers that derived the password's key already, so
  // that checking, upkeep and the manager cost one derivation in all.
  [[nodiscard]] std::expected<bool, DatabaseError> verify_master_password(std::string_view password) const;
  [[nodiscard]] std::expected<bool, DatabaseError> verify_master_password(
      const crypto::DerivedKey& key) const;
  [[nodiscard]] std::expected<std::int64_t, DatabaseError> count_items() const;
  // Writes the current verifier when the row is missing, or replaces an
  // old-form row of this password; leaves any other row alone.
  [[nodiscard]] std::expected<void, DatabaseError> ensure_password_hash(std::string_view password) const;
  [[nodiscard]] std::expected<void, DatabaseError> ensure_password_hash(const crypto::DerivedKey& key) const;

  [[nodiscard]] std::expected<records::VaultItem, DatabaseError> create_item(std::string_view title,
                                                                             records::ItemType type,
                                                                             const Payload& payload) const;
  // create_item, answering the new item's JSON text (records' item writer)
  // instead of the item: the envelope is written once, into that text, and
  // the row's encrypted_data column is bound from inside it. Takes the
  // payload so that its text is freed before the envelope is written.
  [[nodiscard]] std::expected<std::string, DatabaseError> create_item_json(std::string_view title,
                                                                           records::ItemType type,
                                                                           Payload payload) const;
  // Stores an item made elsewhere (a backup's) as it is: its id, times,
  // tags and envelope, in the column encodings of a created item. false,
  // with nothing changed, when an item with its id is already stored.
  [[nodiscard]] std::expected<bool, DatabaseError> insert_item(const records::VaultItem& item) const;
  [[nodiscard]] std::expected<records::VaultItem, DatabaseError> get_item(std::string_view id) const;
  [[nodiscard]] std::expected<std::vector<records::VaultItem>, DatabaseError> get_all_items() const;
  // `query` is matched unescaped inside "%...%" against the title and the
  // tags' JSON text, so "%" and "_" act as wildcards.
  [[nodiscard]] std::expected<std::vector<records::VaultItem>, DatabaseError> search_items(
      std::string_view query) const;
  // get_all_items and search_items, answering the list's JSON text (records'
  // list writer) instead of the items: each row is written straight from its
  // text, with the same checks and errors, and nothing of it is copied into
  // an item first.
  [[nodiscard]] std::expected<std::string, DatabaseError> get_all_items_json() const;
  [[nodiscard]] std::expected<std::string, DatabaseError> search_items_json(std::string_view query) const;
  [[nodiscard]] std::expected<void, DatabaseError> delete_item(std::string_view id) const;
  // `total_storage_bytes` is the summed length of the stored envelopes.
  [[nodiscard]] std::expected<records::VaultStats, DatabaseError> get_stats() const;
  [[nodiscard]] std::expected<Payload, DatabaseError> decrypt_item(const records::VaultItem& item,
                                                                   PayloadKind kind) const;
  // Whether the envelope opens with the key decrypt_item opens with (never
  // without a manager): it is decrypted and the plaintext wiped and let go.
  [[nodiscard]] bool opens_with_vault_key(const records::EncryptedData& envelope) const;
  // get_item, then decrypt_item of what it found, with the same errors in
  // turn; the envelope is decoded straight from the row's text and the row
  // let go before the payload is read, so a document's envelope is never
  // copied and is held only while it is decrypted.
  [[nodiscard]] std::expected<Payload, DatabaseError> decrypt_item_with_id(std::string_view id,
                                                                           PayloadKind kind) const;
  // decrypt_item_with_id of a document, with the same errors, its texts left
  // in the plaintext.
  [[nodiscard]] std::expected<DecryptedDocument, DatabaseError> decrypt_document_with_id(
      std::string_view id) const;

  // The pool as it stands (closed or not, connections open), to look at:
  // every statement on an open vault's file runs through this class.
  [[nodiscard]] const ConnectionPool& connections() const { return *pool_; }

  // The path of the vault file, as given to open.
  [[nodiscard]] const std::string& file_path() const { return file_path_; }

  // The manager that create_item seals and decrypt_item opens with: empty
  // after open; vault opening puts a copy of the unlocked manager here.
  void set_crypto(crypto::CryptoManager manager) { crypto_ = std::move(manager); }
  void clear_crypto() { crypto_.reset(); }

 private:
  explicit Database(std::shared_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {}

  // The plaintext of the item with `id`, or the errors of decrypt_item_with_id
  // before the payload is read.
  [[nodiscard]] std::expected<std::string, DatabaseError> decrypt_row(std::string_view id) const;
  // How long a listing's text is taken to be before it is written.
  [[nodiscard]] std::size_t listing_size_hint() const;

  std::shared_ptr<ConnectionPool> pool_;
  std::optional<crypto::CryptoManager> crypto_;
  std::string file_path_;
};

// Whether the file at `path` reads as an SQLite database without any table:
// zero length, or a database whose schema is empty, as a creation cut short
// before its tables leaves it. Opens it read-only without waiting for locks;
// false when it cannot be read as a database or is busy.
[[nodiscard]] bool holds_no_table(const std::string& path);

// Whether the file at `path` reads as an SQLite database that holds the
// vault's items table: plainly a vault, whatever its rows. Opens it read-only;
// false when it cannot be read as a database.
[[nodiscard]] bool holds_vault_tables(const std::string& path);

}  // namespace velloran::database
