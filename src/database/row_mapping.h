#pragma once

#include <expected>
#include <string>

#include "database/database_error.h"
#include "database/sqlite_statement.h"
#include "records/records.h"

namespace velloran::database::detail {

// Reads the current row of a statement that selects, in this order, id,
// title, item_type, encrypted_data, created_at, updated_at and tags. The
// first column that cannot be read ends it with a DatabaseError::Query.
[[nodiscard]] std::expected<records::VaultItem, DatabaseError> map_item_row(const Statement& row);

// map_item_row with the same checks and errors, reading the envelope as
// views into the row's text: nothing of it is copied. Valid until the
// statement steps on or goes back.
[[nodiscard]] std::expected<records::EncryptedDataText, DatabaseError> map_item_row_envelope(
    const Statement& row);

// map_item_row with the same checks and errors, appending the item's JSON
// (records' item writer) to `out` straight from the row's text. Nothing is
// appended when the row does not map.
[[nodiscard]] std::expected<void, DatabaseError> append_item_row_json(std::string& out, const Statement& row);

}  // namespace velloran::database::detail
