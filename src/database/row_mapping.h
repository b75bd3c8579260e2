#pragma once

#include <expected>

#include "database/database_error.h"
#include "database/sqlite_statement.h"
#include "records/records.h"

namespace velloran::database::detail {

// Reads the current row of a statement that selects, in this order, id,
// title, item_type, encrypted_data, created_at, updated_at and tags. The
// first column that cannot be read ends it with a DatabaseError::Query.
[[nodiscard]] std::expected<records::VaultItem, DatabaseError> map_item_row(const Statement& row);

}  // namespace velloran::database::detail
