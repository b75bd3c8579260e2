#include <openssl/crypto.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "crypto/random.h"
#include "crypto/wiped_on_exit.h"
#include "database/database.h"
#include "database/row_mapping.h"
#include "database/sql_text.h"
#include "database/sqlite_statement.h"
#include "records/json_reader.h"
#include "records/json_writer.h"
#include "records/timestamp.h"
#include "text/large_text.h"

namespace velloran::database {

namespace {

std::unexpected<DatabaseError> query_error(std::string detail) {
  return std::unexpected(DatabaseError::query(std::move(detail)));
}

std::unexpected<DatabaseError> query_error(detail::SqlError error) {
  return query_error(std::move(error.message));
}

std::expected<Payload, DatabaseError> read_payload(std::string_view plaintext, PayloadKind kind);

std::unexpected<DatabaseError> no_manager(crypto::CryptoError (*kind)(std::string)) {
  return std::unexpected(DatabaseError::encryption(kind("Crypto manager not initialized")));
}

std::string payload_json(const Payload& payload) {
  std::string out;
  std::visit(
      [&out](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, records::NoteData>) {
          records::write_note_data_json(out, record);
        } else if constexpr (std::is_same_v<Record, records::PasswordData>) {
          records::write_password_data_json(out, record);
        } else {
          records::write_document_data_json(out, record);
        }
      },
      payload);
  return out;
}

// The envelope column's text of an item, as every writer of a row encodes
// it.
std::string envelope_json(const records::EncryptedData& envelope) {
  std::string text;
  text.reserve(envelope.data.size() + envelope.nonce.size() + 24);
  records::write_encrypted_data_json(text, envelope);
  return text;
}

// Inserts the item's row with `sql`: its envelope column is `envelope_text`
// (the item's envelope as envelope_json writes it), the other six are
// encoded here, as every writer of a row encodes them. The error keeps
// SQLite's codes.
std::expected<void, detail::SqlError> insert_row(ConnectionPool& pool, std::string_view sql,
                                                 const records::VaultItem& item,
                                                 std::string_view envelope_text) {
  std::string item_type_text;
  records::write_item_type_json(item_type_text, item.item_type);
  const std::string created_text = records::format_timestamp(item.created_at, records::OffsetStyle::PlusZero);
  const std::string updated_text = records::format_timestamp(item.updated_at, records::OffsetStyle::PlusZero);
  std::string tags_text;
  records::write_tags_json(tags_text, item.tags);

  auto query = detail::prepare_pooled(pool, sql);
  if (!query) return std::unexpected(std::move(query.error()));
  const std::string_view columns[] = {item.id,      item.title,   item_type_text, envelope_text,
                                      created_text, updated_text, tags_text};
  for (int i = 0; i < 7; ++i) {
    if (auto bound = query->statement.bind_text(i + 1, columns[i]); !bound)
      return std::unexpected(std::move(bound.error()));
  }
  if (auto done = query->statement.step(); !done) return std::unexpected(std::move(done.error()));
  return {};
}

// A listing's statements: its rows' keys (rowid, updated_at), and, where it
// has one, its rows whole, newest rowid first.
struct Listing {
  std::string_view keys;
  std::string_view newest_row_first;
};

// The rows of a listing, in its order, each read whole when its turn comes,
// so that only one row is held at a time. The order is ORDER BY updated_at
// DESC's: the latest first, rows of equal updated_at in the table's own
// order (by rowid), as SQLite's sorter leaves them. It is made here from the
// keys alone, so no sort of SQLite's runs and no temporary file is made,
// whatever the listing's size. Where that order is the table's own backwards
// (items written one after another, the usual case) and the listing has a
// backward statement, the rows are read in one backward pass; otherwise
// each by its rowid. All reads run in one read
// transaction on one connection, so they see the same rows.
class ListedRows {
 public:
  // Runs the listing's statements with `params` bound as text; the texts
  // must outlive this.
  [[nodiscard]] static std::expected<ListedRows, detail::SqlError> start(
      ConnectionPool& pool, const Listing& listing, std::initializer_list<std::string_view> params) {
    auto connection = pool.acquire();
    if (!connection) return std::unexpected(detail::SqlError::ours(std::move(connection.error())));
    ListedRows rows(std::move(*connection));
    if (auto begun = rows.run(detail::sql::kBegin); !begun) return std::unexpected(std::move(begun.error()));
    rows.in_transaction_ = true;

    struct Key {
      detail::SortValue updated_at;
      std::int64_t rowid;
    };
    std::vector<Key> keys;
    {
      rows.params_.assign(params.begin(), params.end());
      auto statement = rows.prepare(listing.keys);
      if (!statement) return std::unexpected(std::move(statement.error()));
      for (;;) {
        auto row = statement->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        auto rowid = statement->int64(0);
        if (!rowid) return std::unexpected(std::move(rowid.error()));
        keys.push_back({statement->sort_value(1), *rowid});
      }
    }
    std::ranges::sort(keys, [](const Key& a, const Key& b) {
      if (detail::sorts_before(b.updated_at, a.updated_at)) return true;
      if (detail::sorts_before(a.updated_at, b.updated_at)) return false;
      return a.rowid < b.rowid;
    });
    rows.rowids_.reserve(keys.size());
    for (const Key& key : keys) rows.rowids_.push_back(key.rowid);
    if (std::ranges::is_sorted(rows.rowids_, std::ranges::greater())) rows.scan_ = listing.newest_row_first;
    return rows;
  }

  ListedRows(ListedRows&& other) noexcept
      : connection_(std::move(other.connection_)),
        params_(std::move(other.params_)),
        rowids_(std::move(other.rowids_)),
        scan_(other.scan_),
        next_(other.next_),
        row_(std::move(other.row_)),
        in_transaction_(std::exchange(other.in_transaction_, false)) {}
  ListedRows& operator=(ListedRows&&) = delete;
  ListedRows(const ListedRows&) = delete;
  ListedRows& operator=(const ListedRows&) = delete;
  ~ListedRows() {
    row_.reset();
    // It only read: ending it cannot lose anything.
    if (in_transaction_) (void)run(detail::sql::kCommit);
  }

  // Moves to the next row: true when row() holds it, false after the last.
  [[nodiscard]] std::expected<bool, detail::SqlError> next() {
    if (!scan_.empty()) return next_in_scan();
    while (next_ < rowids_.size()) {
      const std::int64_t rowid = rowids_[next_++];
      if (row_) {
        row_->reset();
      } else {
        auto statement = connection_.statement(detail::sql::kItemByRowid);
        if (!statement) return std::unexpected(std::move(statement.error()));
        row_.emplace(std::move(*statement));
      }
      if (auto bound = row_->bind_int64(1, rowid); !bound) return std::unexpected(std::move(bound.error()));
      auto found = row_->step();
      if (!found) return std::unexpected(std::move(found.error()));
      // Inside the transaction every row keyed is there still.
      if (*found) return true;
    }
    row_.reset();
    return false;
  }

  [[nodiscard]] const detail::Statement& row() const { return *row_; }

 private:
  explicit ListedRows(detail::PooledConnection connection) : connection_(std::move(connection)) {}

  // The statement `sql` with the listing's parameters bound.
  std::expected<detail::Statement, detail::SqlError> prepare(std::string_view sql) {
    auto statement = connection_.statement(sql);
    if (!statement) return statement;
    int index = 1;
    for (std::string_view param : params_) {
      if (auto bound = statement->bind_text(index++, param); !bound)
        return std::unexpected(std::move(bound.error()));
    }
    return statement;
  }

  std::expected<bool, detail::SqlError> next_in_scan() {
    if (!row_) {
      if (next_ == rowids_.size()) return false;
      auto statement = prepare(scan_);
      if (!statement) return std::unexpected(std::move(statement.error()));
      row_.emplace(std::move(*statement));
    }
    auto found = row_->step();
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) return true;
    row_.reset();
    next_ = rowids_.size();
    return false;
  }

  std::expected<void, detail::SqlError> run(std::string_view sql) {
    auto statement = connection_.statement(sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    auto done = statement->step();
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
  }

  detail::PooledConnection connection_;
  std::vector<std::string_view> params_;
  std::vector<std::int64_t> rowids_;
  // The backward pass's statement, when the order is the table's backwards.
  std::string_view scan_;
  std::size_t next_ = 0;
  std::optional<detail::Statement> row_;
  bool in_transaction_ = false;
};

// Maps every row of the listing; the first row that does not map ends it
// with no list.
std::expected<std::vector<records::VaultItem>, DatabaseError> collect_items(ListedRows& rows) {
  std::vector<records::VaultItem> items;
  for (;;) {
    auto row = rows.next();
    if (!row) return query_error(std::move(row.error()));
    if (!*row) return items;
    auto item = detail::map_item_row(rows.row());
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
}

// Writes every row's JSON of the listing into one list text as records'
// list writer writes it; the first row that does not map ends it with no
// list. `expected_size` is what the text is sized for up front: room that is
// never written to costs no memory.
std::expected<std::string, DatabaseError> write_items_json(ListedRows& rows, std::size_t expected_size) {
  std::string list;
  text::reserve_large(list, expected_size);
  list.push_back('[');
  for (bool first = true;; first = false) {
    auto row = rows.next();
    if (!row) return query_error(std::move(row.error()));
    if (!*row) break;
    if (!first) list.push_back(',');
    if (auto written = detail::append_item_row_json(list, rows.row()); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  list.push_back(']');
  return list;
}

// Starts the listing and hands its rows to `read`.
template <typename Read>
auto read_items(ConnectionPool& pool, const Listing& listing, std::initializer_list<std::string_view> params,
                Read read) -> decltype(read(std::declval<ListedRows&>())) {
  auto rows = ListedRows::start(pool, listing, params);
  if (!rows) return query_error(std::move(rows.error()));
  return read(*rows);
}

// read_items with write_items_json: the listing's JSON text of the rows.
std::expected<std::string, DatabaseError> read_items_json(ConnectionPool& pool, const Listing& listing,
                                                          std::initializer_list<std::string_view> params,
                                                          std::size_t expected_size) {
  return read_items(pool, listing, params,
                    [expected_size](ListedRows& rows) { return write_items_json(rows, expected_size); });
}

constexpr Listing kAllItems{detail::sql::kAllItemKeys, detail::sql::kAllItemsNewestRowFirst};
// A search reads the rows it matched by rowid: a second pass over the whole
// table would cost more than it saves.
constexpr Listing kSearchItems{detail::sql::kSearchItemKeys, {}};

// The search's pattern: the query inside "%...%", unescaped.
std::string search_pattern(std::string_view query_text) {
  std::string pattern;
  pattern.reserve(query_text.size() + 2);
  pattern.append("%").append(query_text).append("%");
  return pattern;
}

}  // namespace

namespace {

records::VaultItem new_item(std::string_view title, records::ItemType type, records::EncryptedData envelope) {
  records::VaultItem item{
      .id = crypto::new_uuid_v4(),
      .title = std::string(title),
      .item_type = type,
      .encrypted_data = std::move(envelope),
      .created_at = records::now_utc(),
      .updated_at = {},
      .tags = {},
  };
  item.updated_at = item.created_at;
  return item;
}

}  // namespace

std::expected<records::VaultItem, DatabaseError> Database::create_item(std::string_view title,
                                                                       records::ItemType type,
                                                                       const Payload& payload) const {
  if (!crypto_) return no_manager(&crypto::CryptoError::encryption);

  auto envelope = crypto_->encrypt(payload_json(payload));
  if (!envelope) return std::unexpected(DatabaseError::encryption(std::move(envelope.error())));

  records::VaultItem item = new_item(title, type, std::move(*envelope));
  if (auto inserted = insert_row(*pool_, detail::sql::kInsertItem, item, envelope_json(item.encrypted_data));
      !inserted) {
    return query_error(std::move(inserted.error()));
  }
  return item;
}

std::expected<std::string, DatabaseError> Database::create_item_json(std::string_view title,
                                                                     records::ItemType type,
                                                                     Payload payload) const {
  if (!crypto_) return no_manager(&crypto::CryptoError::encryption);

  // Each large piece is let go as soon as the next one is made, so a document
  // is held at most twice at a time: the payload before its text is written,
  // the payload text while it is sealed straight into the item's text.
  std::string plaintext = payload_json(payload);
  payload = records::NoteData{};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(plaintext.data());
  const std::size_t data_length = crypto::CryptoManager::sealed_text_length(plaintext.size());

  // The item's text is written first with empty data and nonce texts, the
  // writer marking where they lie; the data text is then sealed into a gap
  // made at its place, and the nonce text put at its own. Both are Base64,
  // which JSON holds as it is.
  records::VaultItem item = new_item(title, type, records::EncryptedData{});
  std::string json;
  json.reserve(256 + item.id.size() + 6 * item.title.size() + data_length);
  records::EnvelopeSpans spans;
  records::write_vault_item_json_marking_envelope(json, item, spans);
  const std::size_t data_at = spans.data.offset;
  const std::size_t tail = json.size() - data_at;
  // Every new byte is written below: the gap by the sealing, the rest by the move.
  json.resize_and_overwrite(json.size() + data_length, [](char*, std::size_t n) { return n; });
  std::memmove(json.data() + data_at + data_length, json.data() + data_at, tail);
  auto nonce = crypto_->encrypt_into({bytes, plaintext.size()}, json.data() + data_at);
  std::string().swap(plaintext);
  if (!nonce) return std::unexpected(DatabaseError::encryption(std::move(nonce.error())));
  json.insert(spans.nonce.offset + data_length, *nonce);

  // The row stores the very envelope text the item's JSON carries.
  const std::string_view envelope_text = std::string_view(json).substr(
      spans.envelope.offset, spans.envelope.length + data_length + nonce->size());
  if (auto inserted = insert_row(*pool_, detail::sql::kInsertItem, item, envelope_text); !inserted) {
    return query_error(std::move(inserted.error()));
  }
  return json;
}

std::expected<bool, DatabaseError> Database::insert_item(const records::VaultItem& item) const {
  auto inserted =
      insert_row(*pool_, detail::sql::kImportInsertItem, item, envelope_json(item.encrypted_data));
  if (inserted) return true;
  // Only the id is unique in the table: its primary key refuses a second row.
  if (inserted.error().extended_code == SQLITE_CONSTRAINT_PRIMARYKEY) return false;
  return query_error(std::move(inserted.error()));
}

std::expected<records::VaultItem, DatabaseError> Database::get_item(std::string_view id) const {
  auto query = detail::prepare_pooled(*pool_, detail::sql::kItemById);
  if (!query) return std::unexpected(DatabaseError::not_found());
  if (!query->statement.bind_text(1, id)) return std::unexpected(DatabaseError::not_found());
  auto row = query->statement.step();
  if (!row || !*row) return std::unexpected(DatabaseError::not_found());
  return detail::map_item_row(query->statement);
}

std::expected<std::vector<records::VaultItem>, DatabaseError> Database::get_all_items() const {
  return read_items(*pool_, kAllItems, {}, collect_items);
}

std::expected<std::vector<records::VaultItem>, DatabaseError> Database::search_items(
    std::string_view query_text) const {
  const std::string pattern = search_pattern(query_text);
  return read_items(*pool_, kSearchItems, {pattern, pattern}, collect_items);
}

std::expected<std::string, DatabaseError> Database::get_all_items_json() const {
  return read_items_json(*pool_, kAllItems, {}, listing_size_hint());
}

std::expected<std::string, DatabaseError> Database::search_items_json(std::string_view query_text) const {
  const std::string pattern = search_pattern(query_text);
  return read_items_json(*pool_, kSearchItems, {pattern, pattern}, listing_size_hint());
}

std::size_t Database::listing_size_hint() const {
  // The listing's text is about as long as the rows it is read from, which
  // fill most of the file; a row's JSON keys and quotes add up to half as
  // much again to a short one. Growing past a multi-megabyte text instead
  // would copy it and touch a fresh buffer each time. Room never written to
  // costs nothing, but one reservation far past what a listing needs (a
  // search in a vault of gigabytes) could be refused where growing would
  // not: past 256 MiB the text grows as it needs.
  constexpr std::uintmax_t kMostReserved = std::uintmax_t{256} << 20;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file_path_, error);
  if (error) return 0;
  return static_cast<std::size_t>(std::min(size + size / 2, kMostReserved));
}

std::expected<void, DatabaseError> Database::delete_item(std::string_view id) const {
  auto query = detail::prepare_pooled(*pool_, detail::sql::kDeleteItem);
  if (!query) return query_error(std::move(query.error()));
  if (auto bound = query->statement.bind_text(1, id); !bound) return query_error(std::move(bound.error()));
  if (auto done = query->statement.step(); !done) return query_error(std::move(done.error()));
  return {};
}

std::expected<records::VaultStats, DatabaseError> Database::get_stats() const {
  auto connection = pool_->acquire();
  if (!connection) return query_error(std::move(connection.error()));

  auto count = [&](std::string_view sql, std::string_view bare = {},
                   std::string_view quoted = {}) -> std::expected<std::int64_t, DatabaseError> {
    auto statement = connection->statement(sql);
    if (!statement) return query_error(std::move(statement.error()));
    if (!bare.empty()) {
      if (auto bound = statement->bind_text(1, bare); !bound) return query_error(std::move(bound.error()));
      if (auto bound = statement->bind_text(2, quoted); !bound) return query_error(std::move(bound.error()));
    }
    auto value = detail::single_int64(*statement);
    if (!value) return query_error(std::move(value.error()));
    return *value;
  };

  records::VaultStats stats;
  auto total = count(detail::sql::kCountItems);
  if (!total) return std::unexpected(std::move(total.error()));
  stats.total_items = *total;

  struct TypeCount {
    std::string_view bare;
    std::string_view quoted;
    std::int64_t records::VaultStats::*field;
  };
  for (const TypeCount& type :
       {TypeCount{"Note", "\"Note\"", &records::VaultStats::notes_count},
        TypeCount{"Password", "\"Password\"", &records::VaultStats::passwords_count},
        TypeCount{"Document", "\"Document\"", &records::VaultStats::documents_count}}) {
    auto n = count(detail::sql::kCountItemsOfType, type.bare, type.quoted);
    if (!n) return std::unexpected(std::move(n.error()));
    stats.*type.field = *n;
  }

  {
    auto latest = connection->statement(detail::sql::kLatestUpdate);
    if (!latest) return query_error(std::move(latest.error()));
    auto row = latest->step();
    if (!row) return query_error(std::move(row.error()));
    if (*row && !latest->is_null(0)) {
      auto text = latest->text(0);
      if (!text) return query_error(std::move(text.error()));
      auto parsed = records::parse_rfc3339(*text);
      if (!parsed) return query_error("Failed to parse last_accessed: " + parsed.error());
      stats.last_accessed = *parsed;
    }
  }

  auto storage = count(detail::sql::kStorageBytes);
  if (!storage) return std::unexpected(std::move(storage.error()));
  stats.total_storage_bytes = *storage;
  return stats;
}

std::expected<Payload, DatabaseError> Database::decrypt_item(const records::VaultItem& item,
                                                             PayloadKind kind) const {
  if (!crypto_) return no_manager(&crypto::CryptoError::decryption);

  auto plaintext = crypto_->decrypt(item.encrypted_data);
  if (!plaintext) return std::unexpected(DatabaseError::encryption(std::move(plaintext.error())));
  // Read into the payload's own strings, then freed wiped.
  const crypto::WipedOnExit wipe_plaintext(*plaintext);
  return read_payload(*plaintext, kind);
}

bool Database::opens_with_vault_key(const records::EncryptedData& envelope) const {
  if (!crypto_) return false;
  auto plaintext = crypto_->decrypt(envelope);
  if (!plaintext) return false;
  const crypto::WipedOnExit wipe_plaintext(*plaintext);
  return true;
}

std::expected<std::string, DatabaseError> Database::decrypt_row(std::string_view id) const {
  std::expected<std::string, crypto::CryptoError> plaintext = std::string();
  {
    auto query = detail::prepare_pooled(*pool_, detail::sql::kItemById);
    if (!query) return std::unexpected(DatabaseError::not_found());
    if (!query->statement.bind_text(1, id)) return std::unexpected(DatabaseError::not_found());
    auto row = query->statement.step();
    if (!row || !*row) return std::unexpected(DatabaseError::not_found());
    auto envelope = detail::map_item_row_envelope(query->statement);
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    if (!crypto_) return no_manager(&crypto::CryptoError::decryption);
    plaintext = crypto_->decrypt(envelope->data.text(), envelope->nonce.text());
  }
  if (!plaintext) return std::unexpected(DatabaseError::encryption(std::move(plaintext.error())));
  const crypto::WipedOnExit wipe_local(*plaintext);
  return std::move(*plaintext);
}

std::expected<Payload, DatabaseError> Database::decrypt_item_with_id(std::string_view id,
                                                                     PayloadKind kind) const {
  auto plaintext = decrypt_row(id);
  if (!plaintext) return std::unexpected(std::move(plaintext.error()));
  // Read into the payload's own strings, then freed wiped.
  const crypto::WipedOnExit wipe_plaintext(*plaintext);
  return read_payload(*plaintext, kind);
}

std::expected<DecryptedDocument, DatabaseError> Database::decrypt_document_with_id(
    std::string_view id) const {
  auto plaintext = decrypt_row(id);
  if (!plaintext) return std::unexpected(std::move(plaintext.error()));
  // Moved to the heap before it is read, so the views stay valid; a short
  // text is copied by the move and its local goes wiped.
  const crypto::WipedOnExit wipe_local(*plaintext);
  auto owned = std::make_unique<std::string>(std::move(*plaintext));
  auto fields = records::parse_document_data_json_in_place(*owned);
  if (!fields) {
    const crypto::WipedOnExit wipe_owned(*owned);
    return query_error(std::move(fields.error().message));
  }
  return DecryptedDocument(std::move(owned), std::move(*fields));
}

DecryptedDocument& DecryptedDocument::operator=(DecryptedDocument&& other) noexcept {
  if (this != &other) {
    wipe();
    plaintext_ = std::move(other.plaintext_);
    fields_ = std::move(other.fields_);
  }
  return *this;
}

std::string DecryptedDocument::take_json() {
  std::string json;
  if (plaintext_ && records::is_written_document_data_json(*plaintext_, fields_)) {
    json = std::move(*plaintext_);
  } else {
    records::write_document_data_text_json(json, fields_);
  }
  wipe();
  plaintext_.reset();
  fields_ = {};
  return json;
}

void DecryptedDocument::wipe() noexcept {
  // Texts that held an escape were unescaped into copies of their own.
  for (records::TextInJson* text : {&fields_.filename, &fields_.file_data, &fields_.mime_type}) {
    if (text->unescaped) OPENSSL_cleanse(text->unescaped->data(), text->unescaped->capacity());
  }
  if (fields_.notes && fields_.notes->unescaped) {
    OPENSSL_cleanse(fields_.notes->unescaped->data(), fields_.notes->unescaped->capacity());
  }
  if (plaintext_) OPENSSL_cleanse(plaintext_->data(), plaintext_->capacity());
}

namespace {

std::expected<Payload, DatabaseError> read_payload(std::string_view plaintext, PayloadKind kind) {
  auto as_payload = [](auto parsed) -> std::expected<Payload, DatabaseError> {
    if (!parsed) return query_error(std::move(parsed.error().message));
    return Payload(std::move(*parsed));
  };
  switch (kind) {
    case PayloadKind::Note:
      return as_payload(records::parse_note_data_json(plaintext));
    case PayloadKind::Password:
      return as_payload(records::parse_password_data_json(plaintext));
    case PayloadKind::Document:
      return as_payload(records::parse_document_data_json(plaintext));
  }
  return query_error("unknown payload kind");
}

}  // namespace

}  // namespace velloran::database
