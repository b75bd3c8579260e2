/*
 * Opens vault files through a connection pool reached by a "sqlite:" address, makes the items and
 * metadata tables, and checks or upgrades the master password's verifier row. Database sends each
 * statement through the pool on its own. NewVault instead keeps one lent connection from BEGIN to
 * COMMIT and runs every statement on it through run_on, so all of them share one transaction. If
 * it is not finished, abandon rolls that transaction back and closes the pool. Two free functions
 * look at a file read-only, outside any pool, to tell an empty database from a vault.
 */
#include "database/database.h"

#include <sqlite3.h>

#include <cctype>
#include <span>
#include <utility>

#include "crypto/password_verifier.h"
#include "database/sql_text.h"
#include "database/sqlite_statement.h"
#include "records/json_reader.h"

namespace velloran::database {

namespace {

// The path is everything after this prefix: "sqlite:/v/a.db" opens "/v/a.db".
constexpr std::string_view kUrlScheme = "sqlite:";

std::unexpected<DatabaseError> query_error(std::string detail) {
  return std::unexpected(DatabaseError::query(std::move(detail)));
}

// Keeps only SQLite's message; the codes in `error` are dropped.
std::unexpected<DatabaseError> query_error(detail::SqlError error) {
  return query_error(std::move(error.message));
}

// The stored verifier, if the row is there.
std::expected<std::optional<std::string>, DatabaseError> read_verifier(ConnectionPool& pool) {
  // `query` holds a pooled connection until this function returns.
  auto query = detail::prepare_pooled(pool, detail::sql::kReadVerifier);
  if (!query) return query_error(std::move(query.error()));
  auto row = query->statement.step();
  if (!row) return query_error(std::move(row.error()));
  // A missing row is a value, not an error: callers then fall back or insert.
  if (!*row) return std::nullopt;
  auto value = query->statement.text(0);
  if (!value) return query_error(std::move(value.error()));
  // Copied into an owned string before `query`, with its statement and connection, goes back to
  // the pool.
  return std::string(*value);
}

std::expected<void, DatabaseError> write_verifier(ConnectionPool& pool, std::string_view sql,
                                                  std::string verifier) {
  // `sql` decides between inserting and replacing; the verifier is bound as text to "?1".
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
  // An envelope that cannot be parsed is reported as a query error, not as a wrong password.
  if (!envelope) return query_error(std::move(envelope.error().message));

  auto manager = crypto::CryptoManager::from_key(key);
  if (!manager) {
    return std::unexpected(
        DatabaseError::encryption(crypto::CryptoError::hash_verification("Invalid password")));
  }
  // A failed decryption means a wrong password and answers false, not an error.
  return manager->decrypt(*envelope).has_value();
}

std::expected<std::shared_ptr<ConnectionPool>, DatabaseError> open_pool(
    std::string_view url, ConnectionPool::Options options = {}) {
  if (!url.starts_with(kUrlScheme)) {
    return std::unexpected(
        DatabaseError::connection("the address must be \"sqlite:\" followed by a file path"));
  }
  // Passed on with the prefix cut off.
  auto pool = ConnectionPool::open(std::string(url.substr(kUrlScheme.size())), options);
  if (!pool) return std::unexpected(DatabaseError::connection(std::move(pool.error())));
  return std::move(*pool);
}

// Runs one statement that returns no rows on this very connection.
std::expected<void, detail::SqlError> run_on(detail::PooledConnection& connection, std::string_view sql,
                                             std::span<const std::string> params = {}) {
  // The statement comes from this connection rather than from pool.execute, which might pick
  // another connection outside the open transaction. Parameters bind to "?" from 1, and any rows
  // are stepped past until the statement is done.
  auto statement = connection.statement(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (auto bound = statement->bind_text(static_cast<int>(i + 1), params[i]); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
  }
  for (;;) {
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return {};
  }
}

}  // namespace

std::expected<NewVault, DatabaseError> NewVault::start(std::string_view url) {
  // Syncs are left to the file's owner, as NewVault's class comment describes.
  auto pool = open_pool(url, {.syncs = detail::FileSyncs::ByOwner});
  if (!pool) return std::unexpected(std::move(pool.error()));
  auto connection = (*pool)->acquire();
  if (!connection) {
    (*pool)->close();
    return query_error(std::move(connection.error()));
  }
  // Built before the statements run, so a failure below rolls back through the destructor's
  // abandon.
  NewVault vault(std::move(*pool), std::move(*connection));
  // BEGIN must come first so that the tables are made inside the transaction.
  for (std::string_view sql :
       {detail::sql::kBegin, detail::sql::kCreateItemsTable, detail::sql::kCreateMetadataTable}) {
    // A failure leaves the transaction to go back with the vault.
    if (auto done = run_on(*vault.connection_, sql); !done) return query_error(std::move(done.error()));
  }
  return vault;
}

std::expected<void, DatabaseError> NewVault::finish(const crypto::DerivedKey& key) {
  // connection_ is empty after a successful finish or an abandon, so a second call fails here.
  if (!connection_) return query_error("the new vault was finished already");
  const std::string verifier[] = {crypto::password_verifier(key)};
  for (const auto& [sql, params] :
       {std::pair{detail::sql::kInsertVerifier, std::span<const std::string>(verifier)},
        std::pair{detail::sql::kCommit, std::span<const std::string>()}}) {
    if (auto done = run_on(*connection_, sql, params); !done) {
      // Rolls back and closes the pool at once rather than waiting for the destructor.
      abandon();
      return query_error(std::move(done.error()));
    }
  }
  // Given back before close, which must not run while this thread holds a connection.
  connection_.reset();
  pool_->close();
  return {};
}

void NewVault::abandon() noexcept {
  if (connection_) {
    // The file is thrown away whole; this only ends the transaction before
    // the connection goes back.
    (void)run_on(*connection_, detail::sql::kRollback);
    connection_.reset();
  }
  if (pool_) pool_->close();
}

std::expected<void, DatabaseError> Database::build_new_vault(std::string_view url,
                                                             const crypto::DerivedKey& key) {
  auto vault = NewVault::start(url);
  if (!vault) return std::unexpected(std::move(vault.error()));
  return vault->finish(key);
}

std::expected<Database, DatabaseError> Database::open(std::string_view url) {
  auto pool = open_pool(url);
  if (!pool) return std::unexpected(std::move(pool.error()));
  // Safe to cut: open_pool already checked the prefix.
  std::string path(url.substr(kUrlScheme.size()));

  Database database(std::move(*pool));
  database.file_path_ = std::move(path);
  for (auto sql : {detail::sql::kCreateItemsTable, detail::sql::kCreateMetadataTable}) {
    if (auto done = database.pool_->execute(sql, {}); !done) {
      // Closed before returning, so a failed open leaves no connection on the file.
      database.close();
      return query_error(std::move(done.error()));
    }
  }
  return database;
}

Database::~Database() = default;

void Database::close() {
  // pool_ is null in a Database that was moved from.
  if (pool_) pool_->close();
}

std::expected<bool, DatabaseError> Database::verify_master_password(std::string_view password) const {
  return verify_master_password(crypto::derive_key(password));
}

std::expected<bool, DatabaseError> Database::verify_master_password(const crypto::DerivedKey& key) const {
  auto stored = read_verifier(*pool_);
  if (!stored) return std::unexpected(std::move(stored.error()));
  // Any match but NoMatch unlocks, old-form verifiers included.
  if (*stored) return crypto::verify_password(key, **stored) != crypto::VerifierMatch::NoMatch;

  auto count = count_items();
  if (!count) return std::unexpected(std::move(count.error()));
  // A file with neither a verifier nor any item accepts no password.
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
  // Row missing: insert the current form. OldForm: rewrite it in the current form. A current match
  // or NoMatch leaves the row as it is.
  if (!*stored) return write_verifier(*pool_, detail::sql::kInsertVerifier, crypto::password_verifier(key));
  if (crypto::verify_password(key, **stored) == crypto::VerifierMatch::OldForm) {
    return write_verifier(*pool_, detail::sql::kReplaceVerifier, crypto::password_verifier(key));
  }
  return {};
}

namespace {

// The first step's result of `sql` on the database `name` (a path, or a URI
// with `flags` SQLITE_OPEN_URI) opened read-only, or the open's error code.
int first_step_read_only(const std::string& name, std::string_view sql, int flags = 0) {
  sqlite3* db = nullptr;
  // The handle is closed below even when the open fails, and finalizing a null statement is
  // harmless.
  int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | flags, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  // SQLITE_ROW or SQLITE_DONE come from the step; any other code comes from the open, the prepare
  // or the step.
  return rc;
}

}  // namespace

bool holds_no_table(const std::string& path) {
  // SQLITE_DONE means the schema query found no row; a zero-length file reads as an empty
  // database.
  return first_step_read_only(path, detail::sql::kAnyTable) == SQLITE_DONE;
}

bool holds_vault_tables(const std::string& path) {
  // Read as an unchanging file: no lock is taken, and no journal or log
  // beside it is looked at, let alone rolled back or created, so the answer
  // is the file's own whatever lies beside it. Every byte of the path but
  // the unreserved ones is escaped in the URI.
  std::string uri = "file:";
  for (const unsigned char c : path) {
    if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      // Each other byte is written as '%' and its two hex digits, high half first: a space (0x20)
      // becomes "%20".
      uri += {'%', "0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]};
    }
  }
  uri += "?immutable=1";
  // SQLITE_ROW means the items table was found; an error or no row gives false.
  return first_step_read_only(uri, detail::sql::kItemsTableExists, SQLITE_OPEN_URI) == SQLITE_ROW;
}

}  // namespace velloran::database
