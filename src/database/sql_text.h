#pragma once

#include <string_view>

// Every statement this program runs on the vault file, byte for byte as it
// has always run them (line feeds and indentation included).
namespace velloran::database::detail::sql {

inline constexpr std::string_view kCreateItemsTable =
    "\n            CREATE TABLE IF NOT EXISTS vault_items (\n"
    "                id TEXT PRIMARY KEY,\n"
    "                title TEXT NOT NULL,\n"
    "                item_type TEXT NOT NULL,\n"
    "                encrypted_data TEXT NOT NULL,\n"
    "                created_at TEXT NOT NULL,\n"
    "                updated_at TEXT NOT NULL,\n"
    "                tags TEXT NOT NULL\n"
    "            )\n"
    "            ";

inline constexpr std::string_view kCreateMetadataTable =
    "\n            CREATE TABLE IF NOT EXISTS vault_metadata (\n"
    "                key TEXT PRIMARY KEY,\n"
    "                value TEXT NOT NULL\n"
    "            )\n"
    "            ";

// Around the building of a new vault's file, before it has the vault's name,
// and around a listing's two reads, so that the rows it reads are the rows
// it ordered: nothing else runs inside a transaction.
inline constexpr std::string_view kBegin = "BEGIN";
inline constexpr std::string_view kCommit = "COMMIT";
inline constexpr std::string_view kRollback = "ROLLBACK";

inline constexpr std::string_view kReadVerifier =
    "SELECT value FROM vault_metadata WHERE key = 'password_hash'";
inline constexpr std::string_view kInsertVerifier =
    "INSERT INTO vault_metadata (key, value) VALUES ('password_hash', ?)";
inline constexpr std::string_view kReplaceVerifier =
    "UPDATE vault_metadata SET value = ? WHERE key = 'password_hash'";

inline constexpr std::string_view kCountItems = "SELECT COUNT(*) as count FROM vault_items";
inline constexpr std::string_view kFirstEnvelope = "SELECT encrypted_data FROM vault_items LIMIT 1";

inline constexpr std::string_view kInsertItem =
    "\n            INSERT INTO vault_items (id, title, item_type, encrypted_data, created_at, updated_at, "
    "tags)\n"
    "            VALUES (?, ?, ?, ?, ?, ?, ?)\n"
    "            ";

// Backup import's insert: the same seven parameters as kInsertItem.
inline constexpr std::string_view kImportInsertItem =
    "INSERT INTO vault_items (id, title, item_type, encrypted_data, created_at, updated_at, tags) \n"
    "             VALUES (?, ?, ?, ?, ?, ?, ?)";

inline constexpr std::string_view kItemById =
    "\n            SELECT id, title, item_type, encrypted_data, created_at, updated_at, tags\n"
    "            FROM vault_items WHERE id = ?\n"
    "            ";

// The listing of every item and the search (title or tags LIKE the
// pattern, given twice), newest updated_at first: their order is made from
// each row's key alone (its rowid and updated_at), and each row is then read
// by its rowid in that order; a listing of every item whose order is the
// table's own backwards reads them in one backward pass instead (the rowid
// is the table's own key: no sort).
// Sorting whole rows, envelopes included, would spill past SQLite's memory
// into temporary files as large as the vault, which a full or read-only
// folder refuses.
inline constexpr std::string_view kAllItemKeys = "SELECT rowid, updated_at FROM vault_items";
inline constexpr std::string_view kSearchItemKeys =
    "SELECT rowid, updated_at FROM vault_items WHERE title LIKE ? OR tags LIKE ?";
inline constexpr std::string_view kAllItemsNewestRowFirst =
    "SELECT id, title, item_type, encrypted_data, created_at, updated_at, tags FROM vault_items "
    "ORDER BY rowid DESC";
inline constexpr std::string_view kItemByRowid =
    "SELECT id, title, item_type, encrypted_data, created_at, updated_at, tags FROM vault_items "
    "WHERE rowid = ?";

inline constexpr std::string_view kDeleteItem = "DELETE FROM vault_items WHERE id = ?";

inline constexpr std::string_view kCountItemsOfType =
    "SELECT COUNT(*) as count FROM vault_items WHERE item_type = ? OR item_type = ?";
inline constexpr std::string_view kLatestUpdate = "SELECT MAX(updated_at) as last_accessed FROM vault_items";
inline constexpr std::string_view kStorageBytes =
    "SELECT COALESCE(SUM(LENGTH(encrypted_data)), 0) as total_storage_bytes FROM vault_items";

// Whether a file holds any table at all, asked of a file that may be no vault.
inline constexpr std::string_view kAnyTable = "SELECT 1 FROM sqlite_master LIMIT 1";
// Whether a file has the vault's items table, asked of a file that may be no vault.
inline constexpr std::string_view kItemsTableExists =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vault_items'";

}  // namespace velloran::database::detail::sql
