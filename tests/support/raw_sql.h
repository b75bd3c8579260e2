#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Raw SQL on a vault file through a connection of its own, bypassing the code
// under test: to stage damaged or old files, rows and triggers that the
// commands cannot make, and to look at what was stored.
namespace velloran::testing {

using Row = std::vector<std::optional<std::string>>;

// Runs the statements on the file, creating it if needed; returns every row,
// each column as text or nullopt for NULL. Throws std::runtime_error with
// SQLite's message when the file does not open or a statement fails.
std::vector<Row> raw_sql(const std::filesystem::path& file, const std::string& sql);

// The first column of the first row as text; empty when there is no row or
// the value is NULL.
std::string raw_sql_text(const std::filesystem::path& file, const std::string& sql);

// `text` as an SQL string literal: in single quotes, each quote doubled.
std::string sql_quote(std::string_view text);

}  // namespace velloran::testing
