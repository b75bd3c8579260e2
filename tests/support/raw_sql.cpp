/*
 * Gives tests one SQLite connection per call. raw_sql opens or creates the file, runs the whole
 * text through sqlite3_exec, gathers every result row and closes before it returns or throws.
 * raw_sql_text keeps only the first cell, and sql_quote builds literals to splice into that text.
 */
#include "support/raw_sql.h"

#include <sqlite3.h>

#include <stdexcept>

namespace velloran::testing {

std::vector<Row> raw_sql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    const std::string message = "cannot open " + file.string() + ": " + sqlite3_errmsg(db);
    // The handle is read for its message before it is closed, because a failed open can still
    // leave one behind.
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  std::vector<Row> rows;
  // The lambda captures nothing, so it converts to the C callback. NULL cells become nullopt, and
  // returning 0 lets sqlite3_exec go on to the next row.
  auto collect = [](void* out, int n, char** values, char**) {
    Row row;
    for (int i = 0; i < n; ++i) {
      row.push_back(values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
    }
    static_cast<std::vector<Row>*>(out)->push_back(std::move(row));
    return 0;
  };
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), collect, &rows, &error);
  // The message is copied before sqlite3_free releases SQLite's buffer; when there was no error it
  // stays empty.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("raw SQL failed: " + message + "\n" + sql);
  return rows;
}

std::string raw_sql_text(const std::filesystem::path& file, const std::string& sql) {
  const auto rows = raw_sql(file, sql);
  // No row, a row without columns and a NULL first cell all give "".
  if (rows.empty() || rows.front().empty() || !rows.front().front()) return {};
  return *rows.front().front();
}

std::string sql_quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    // Each quote is doubled, so it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace velloran::testing
