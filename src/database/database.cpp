#include "database/database.h"

#include <sqlite3.h>

#include "crypto/password_verifier.h"
#include "database/sql_text.h"
#include "database/sqlite_statement.h"
#include "records/json_reader.h"

namespace velloran::database {

namespace {

constexpr std::string_view kUrlScheme = "sqlite:";

std::unexpected<DatabaseError> query_error(std::string detail) {
  return std::unexpected(DatabaseError::query(std::move(detail)));
}

std::unexpected<DatabaseError> query_error(detail::SqlError error) {
  return query_error(std::move(error.message));
}

// The stored verifier, if the row is there.
std::expected<std::optional<std::string>, DatabaseError> read_verifier(ConnectionPool& pool) {
  auto query = detail::prepare_pooled(pool, detail::sql::kReadVerifier);
  if (!query) return query_error(std::move(query.error()));
  auto row = query->statement.step();
  if (!row) return query_error(std::move(row.error()));
  if (!*row) return std::nullopt;
  auto value = query->statement.text(0);
  if (!value) return query_error(std::move(value.error()));
  return std::string(*value);
}

std::expected<void, DatabaseError> write_verifier(ConnectionPool& pool, std::string_view sql,
                                                  std::string verifier) {
  const std::string params[] = {std::move(verifier)};
  if (auto done = pool.execute(sql, params); !done) return query_error(std::move(done.error()));
  return {};
}

// The unlock check of a file written without a verifier row: the password is
// right when it opens the first stored item.
std::expected<bool, DatabaseError> first_item_opens_with(ConnectionPool& pool,
                                                         const crypto::DerivedKey& key) {
  auto query = detail::prepare_pooled(pool, detail::sql::kFirstEnvelope);
  if (!query) return query_error(std::move(query.error()));
  auto row = query->statement.step();
  if (!row) return query_error(std::move(row.error()));
  if (!*row) return false;
  auto text = query->statement.text(0);
  if (!text) return query_error(std::move(text.error()));
  auto envelope = records::parse_encrypted_data_json(*text);
  if (!envelope) return query_error(std::move(envelope.error().message));

  auto manager = crypto::CryptoManager::from_key(key);
  if (!manager) {
    return std::unexpected(
        DatabaseError::encryption(crypto::CryptoError::hash_verification("Invalid password")));
  }
  return manager->decrypt(*envelope).has_value();
}

}  // namespace

std::expected<Database, DatabaseError> Database::open(std::string_view url) {
  if (!url.starts_with(kUrlScheme)) {
    return std::unexpected(
        DatabaseError::connection("the address must be \"sqlite:\" followed by a file path"));
  }
  std::string path(url.substr(kUrlScheme.size()));
  auto pool = ConnectionPool::open(path);
  if (!pool) return std::unexpected(DatabaseError::connection(std::move(pool.error())));

  Database database(std::move(*pool));
  database.file_path_ = std::move(path);
  for (auto sql : {detail::sql::kCreateItemsTable, detail::sql::kCreateMetadataTable}) {
    if (auto done = database.pool_->execute(sql, {}); !done) {
      database.close();
      return query_error(std::move(done.error()));
    }
  }
  return database;
}

Database::~Database() = default;

void Database::close() {
  if (pool_) pool_->close();
}

std::expected<bool, DatabaseError> Database::verify_master_password(std::string_view password) const {
  return verify_master_password(crypto::derive_key(password));
}

std::expected<bool, DatabaseError> Database::verify_master_password(const crypto::DerivedKey& key) const {
  auto stored = read_verifier(*pool_);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (*stored) return crypto::verify_password(key, **stored) != crypto::VerifierMatch::NoMatch;

  auto count = count_items();
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count < 1) return false;
  return first_item_opens_with(*pool_, key);
}

std::expected<std::int64_t, DatabaseError> Database::count_items() const {
  auto query = detail::prepare_pooled(*pool_, detail::sql::kCountItems);
  if (!query) return query_error(std::move(query.error()));
  auto count = detail::single_int64(query->statement);
  if (!count) return query_error(std::move(count.error()));
  return *count;
}

std::expected<void, DatabaseError> Database::ensure_password_hash(std::string_view password) const {
  return ensure_password_hash(crypto::derive_key(password));
}

std::expected<void, DatabaseError> Database::ensure_password_hash(const crypto::DerivedKey& key) const {
  auto stored = read_verifier(*pool_);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored) return write_verifier(*pool_, detail::sql::kInsertVerifier, crypto::password_verifier(key));
  if (crypto::verify_password(key, **stored) == crypto::VerifierMatch::OldForm) {
    return write_verifier(*pool_, detail::sql::kReplaceVerifier, crypto::password_verifier(key));
  }
  return {};
}

bool holds_no_table(const std::string& path) {
  sqlite3* db = nullptr;
  bool empty = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master LIMIT 1", -1, &statement, nullptr) == SQLITE_OK) {
      empty = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return empty;
}

}  // namespace velloran::database
