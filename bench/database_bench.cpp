// Figures for the vault file: 10,000 notes inserted, listed, searched and
// counted, and one 10 MiB document stored and read back. The same inserts and
// the same SELECT are run by the sqlite3 command-line tool on a copy of the
// file, as a yardstick for what SQLite itself costs on this machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "crypto/crypto_manager.h"
#include "crypto/random.h"
#include "database/database.h"
#include "records/json_writer.h"
#include "records/timestamp.h"
#include "support/passwords.h"
#include "support/raw_sql.h"
#include "support/temp_folder.h"

// environ is handed to posix_spawnp, so the sqlite3 tool inherits this process's environment,
// including the PATH used to find it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using velloran::database::Database;
using velloran::testing::raw_sql;
using velloran::testing::sql_quote;
namespace records = velloran::records;

// Every listing, search-all and stats figure checks its result against this count and aborts on a
// mismatch.
constexpr int kNoteCount = 10'000;
// BM_BareSelect and BM_Sqlite3ToolSelectAll share this text, so both floors step exactly the same
// query.
constexpr const char* kSelectAll =
    "SELECT id, title, item_type, encrypted_data, created_at, updated_at, tags FROM vault_items ORDER BY "
    "updated_at "
    "DESC";

const velloran::crypto::CryptoManager& manager() {
  // The manager is built once, and the dereference takes for granted that creation succeeded.
  // open_vault and the sealed rows both use this one manager, so rows written by
  // note_insert_statements decrypt in any vault opened here.
  static const auto m = *velloran::crypto::CryptoManager::create(velloran::testing::kMasterPassword);
  return m;
}

// A private folder for the benchmark's files, removed at exit.
const fs::path& work_folder() {
  // The folder is static, so it lives until process exit, after the benchmarks and the closing
  // report have used its files.
  static const velloran::testing::TempFolder folder;
  return folder.path();
}

Database open_vault(const fs::path& file) {
  if (!fs::exists(file)) raw_sql(file, "");
  auto database = Database::open("sqlite:" + file.string());
  // A failed open aborts the whole run rather than timing a broken vault.
  if (!database) std::abort();
  database->set_crypto(manager());
  return std::move(*database);
}

// The text is 12 + digits + 47 + 120 characters; note 42, for example, has 181. The second field
// is true for even i and false for odd i.
records::NoteData note(int i) {
  return {"Note number " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog. " +
              std::string(120, 'x'),
          i % 2 == 0};
}

// The rows of 10,000 notes as the item insert writes them, sealed once.
const std::vector<std::string>& note_insert_statements() {
  // The statements are built once by an immediately invoked lambda. Every caller reaches it before
  // its timed loop, so the 10,000 seals are never measured.
  static const std::vector<std::string> statements = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kNoteCount; ++i) {
      std::string plain;
      records::write_note_data_json(plain, note(i));
      std::string envelope;
      records::write_encrypted_data_json(envelope, *manager().encrypt(plain));
      // Each row reads the clock once and uses the same value for both created_at and updated_at.
      const auto time = records::format_timestamp(records::now_utc(), records::OffsetStyle::PlusZero);
      // The columns are named in the insert and each value goes through sql_quote. The item type
      // is stored as the JSON string "Note" with its quotes, and tags as an empty JSON array.
      out.push_back(
          "INSERT INTO vault_items (id, title, item_type, encrypted_data, created_at, updated_at, tags) "
          "VALUES (" +
          sql_quote(velloran::crypto::new_uuid_v4()) + ", " + sql_quote("Note " + std::to_string(i)) +
          ", '\"Note\"', " + sql_quote(envelope) + ", " + sql_quote(time) + ", " + sql_quote(time) +
          ", '[]');");
    }
    return out;
  }();
  return statements;
}

// A vault of 10,000 notes, built once in one transaction (not measured).
const fs::path& listing_vault() {
  // The first caller pays for the file and the single BEGIN/COMMIT script of 10,000 inserts; every
  // later call gets the same path.
  static const fs::path file = [] {
    const fs::path path = work_folder() / "listing.db";
    { auto created = open_vault(path); }
    std::string script = "BEGIN;";
    for (const auto& statement : note_insert_statements()) script += statement;
    script += "COMMIT;";
    raw_sql(path, script);
    return path;
  }();
  return file;
}

// Runs the sqlite3 tool on `file` with stdin from `input` (or the SQL as its
// argument) and stdout thrown away; returns once it has exited.
void run_sqlite3_tool(const fs::path& file, const std::optional<fs::path>& input, const std::string& sql) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // When input is given it becomes the tool's stdin, and the tool reads its SQL from that file.
  // stdout always goes to /dev/null, so printed rows cost only their formatting and a write.
  if (input) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input->c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"sqlite3", file.string()};
  // An empty sql adds no argument, which leaves the tool to read its statements from stdin.
  if (!sql.empty()) args.push_back(sql);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for sqlite3. Either a failed start or a nonzero exit aborts the
  // run.
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // waitpid blocks until the tool exits, so a timed call includes process start-up, opening the
  // file and the work itself.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// Each round deletes insert.db and opens a fresh vault with timing paused. It then times 10,000
// create_item calls, each of which seals its own payload.
void BM_CreateNotes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path file = work_folder() / "insert.db";
    fs::remove(file);
    auto database = open_vault(file);
    state.ResumeTiming();
    for (int i = 0; i < kNoteCount; ++i) {
      if (!database.create_item("Note " + std::to_string(i), records::ItemType::Note, note(i))) std::abort();
    }
  }
  // The items are the iterations times 10,000, so the rate is reported as notes per second.
  state.SetItemsProcessed(state.iterations() * kNoteCount);
}
BENCHMARK(BM_CreateNotes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3ToolInsertNotes(benchmark::State& state) {
  // The script is written once with one statement per line and no BEGIN/COMMIT around them.
  // SQLite's autocommit therefore runs each insert as its own transaction.
  const fs::path script = work_folder() / "inserts.sql";
  {
    std::ofstream out(script);
    for (const auto& statement : note_insert_statements()) out << statement << '\n';
  }
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path file = work_folder() / "tool-insert.db";
    fs::remove(file);
    { auto created = open_vault(file); }
    state.ResumeTiming();
    run_sqlite3_tool(file, script, "");
  }
  state.SetItemsProcessed(state.iterations() * kNoteCount);
}
BENCHMARK(BM_Sqlite3ToolInsertNotes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetAllItems(benchmark::State& state) {
  auto database = open_vault(listing_vault());
  for (auto _ : state) {
    auto items = database.get_all_items();
    if (!items || items->size() != kNoteCount) std::abort();
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(state.iterations() * kNoteCount);
}
BENCHMARK(BM_GetAllItems)->Unit(benchmark::kMillisecond)->UseRealTime();

// The listing as the command runs it under the database slot: the rows'
// JSON written straight from their text.
void BM_GetAllItemsJson(benchmark::State& state) {
  auto database = open_vault(listing_vault());
  for (auto _ : state) {
    auto text = database.get_all_items_json();
    if (!text) std::abort();
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * kNoteCount);
}
BENCHMARK(BM_GetAllItemsJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same SELECT through the C API, touching every column's text and
// building nothing: the floor the listing is measured against.
void BM_BareSelect(benchmark::State& state) {
  sqlite3* db = nullptr;
  // This raw handle is separate from any Database object, so nothing the Database layer does runs
  // inside the loop.
  sqlite3_open_v2(listing_vault().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, kSelectAll, -1, &stmt, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < 7; ++c) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
      }
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kNoteCount);
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3ToolSelectAll(benchmark::State& state) {
  const fs::path copy = work_folder() / "listing-copy.db";
  // The tool works on its own copy of the file; overwrite_existing lets a second run replace a
  // leftover copy.
  fs::copy_file(listing_vault(), copy, fs::copy_options::overwrite_existing);
  // Each iteration spawns one sqlite3 process that runs the SELECT, with its rows discarded.
  for (auto _ : state) run_sqlite3_tool(copy, std::nullopt, kSelectAll);
  state.SetItemsProcessed(state.iterations() * kNoteCount);
}
BENCHMARK(BM_Sqlite3ToolSelectAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchItems(benchmark::State& state) {
  auto database = open_vault(listing_vault());
  for (auto _ : state) {
    auto items = database.search_items("Note 99");  // "Note 99", "Note 990".."Note 9999": 111 rows
    if (!items || items->size() != 111) std::abort();
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_SearchItems)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchItemsMatchingAll(benchmark::State& state) {
  auto database = open_vault(listing_vault());
  for (auto _ : state) {
    // An empty term is expected to match every row, which the check against 10,000 confirms.
    auto items = database.search_items("");
    if (!items || items->size() != kNoteCount) std::abort();
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(state.iterations() * kNoteCount);
}
BENCHMARK(BM_SearchItemsMatchingAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetStats(benchmark::State& state) {
  auto database = open_vault(listing_vault());
  for (auto _ : state) {
    auto stats = database.get_stats();
    if (!stats || stats->notes_count != kNoteCount) std::abort();
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_GetStats)->Unit(benchmark::kMillisecond)->UseRealTime();

const records::DocumentData& ten_mib_document() {
  static const records::DocumentData document = [] {
    // 10 << 20 is 10,485,760 bytes.
    std::vector<std::uint8_t> bytes(10 << 20);
    velloran::crypto::random_bytes(bytes);
    // The page sends the file as Base64 text; any Base64-alphabet text of the
    // same length costs the same to store.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The length is the Base64 length of that byte count, 4 * ceil(10485760 / 3) = 13,981,016
    // characters. The '=' fill is overwritten in full by the loop below.
    std::string base64((bytes.size() + 2) / 3 * 4, '=');
    // Character i takes the low six bits of byte i modulo the byte count. The text is longer than
    // the bytes, so indices past 10,485,759 wrap back to the start.
    for (std::size_t i = 0; i < base64.size(); ++i) base64[i] = kAlphabet[bytes[i % bytes.size()] & 63];
    return records::DocumentData{"big.bin", std::move(base64), bytes.size(), "application/octet-stream",
                                 std::nullopt};
  }();
  return document;
}

void BM_CreateDocument10MiB(benchmark::State& state) {
  const auto& document = ten_mib_document();
  auto database = open_vault(work_folder() / "document.db");
  for (auto _ : state) {
    // Only create_item is timed, including the sealing of the ~14 MB text. The delete runs with
    // timing paused, so every round inserts into a vault without the previous row.
    auto item = database.create_item("big", records::ItemType::Document, document);
    if (!item) std::abort();
    state.PauseTiming();
    if (!database.delete_item(item->id)) std::abort();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateDocument10MiB)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The envelope text a 10 MiB document is stored as, inserted by SQLite alone:
// the floor under the create above.
const std::string& ten_mib_envelope_json() {
  // Built once, outside any timed loop: the document's JSON is sealed by manager() and wrapped as
  // envelope JSON.
  static const std::string json = [] {
    std::string plain;
    records::write_document_data_json(plain, ten_mib_document());
    std::string out;
    records::write_encrypted_data_json(out, *manager().encrypt(plain));
    return out;
  }();
  return json;
}

// Every round inserts the same fixed values with only the envelope bound. The callers delete the
// row between rounds, so each insert meets an empty table.
constexpr const char* kInsertEnvelope =
    "INSERT INTO vault_items VALUES ('big', 'big', '\"Document\"', ?, '2024-01-01T00:00:00+00:00', "
    "'2024-01-01T00:00:00+00:00', '[]')";

void BM_BareInsertDocument10MiB(benchmark::State& state) {
  const fs::path file = work_folder() / "document-bare.db";
  { auto created = open_vault(file); }
  const std::string& envelope = ten_mib_envelope_json();
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, kInsertEnvelope, -1, &stmt, nullptr);
    // SQLITE_STATIC tells SQLite that the buffer outlives the statement, so the ~14 MB text is
    // bound without a copy. The static string behind it lives until exit.
    sqlite3_bind_text64(stmt, 1, envelope.data(), envelope.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (sqlite3_step(stmt) != SQLITE_DONE) std::abort();
    sqlite3_finalize(stmt);
    state.PauseTiming();
    sqlite3_exec(db, "DELETE FROM vault_items", nullptr, nullptr, nullptr);
    state.ResumeTiming();
  }
  sqlite3_close(db);
}
BENCHMARK(BM_BareInsertDocument10MiB)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3ToolInsertDocument10MiB(benchmark::State& state) {
  const fs::path file = work_folder() / "document-tool.db";
  { auto created = open_vault(file); }
  const fs::path envelope_file = work_folder() / "envelope.json";
  std::ofstream(envelope_file, std::ios::binary) << ten_mib_envelope_json();
  std::string sql = kInsertEnvelope;
  // The placeholder becomes a readfile call cast to TEXT, so the tool reads the envelope from
  // envelope_file itself and stores it as text.
  sql.replace(sql.find('?'), 1, "CAST(readfile(" + sql_quote(envelope_file.string()) + ") AS TEXT)");
  for (auto _ : state) {
    // A round includes the tool's start-up and its reading of the file, as well as the insert.
    run_sqlite3_tool(file, std::nullopt, sql);
    state.PauseTiming();
    raw_sql(file, "DELETE FROM vault_items");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Sqlite3ToolInsertDocument10MiB)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBackDocument10MiB(benchmark::State& state) {
  auto database = open_vault(work_folder() / "document-read.db");
  // The item is created once outside the loop, so each round times only get_item plus decrypting
  // the document payload.
  auto item = database.create_item("big", records::ItemType::Document, ten_mib_document());
  if (!item) std::abort();
  for (auto _ : state) {
    auto read = database.get_item(item->id);
    if (!read) std::abort();
    auto payload = database.decrypt_item(*read, velloran::database::PayloadKind::Document);
    if (!payload) std::abort();
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_ReadBackDocument10MiB)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// How long a listing holds the database slot now (its JSON written from the
// rows) against how long it held it before (the rows mapped into items, the
// JSON written after the release), in rounds taken in turn so that a busy
// machine slows both alike.
void report_listing_slot_hold() {
  auto database = open_vault(listing_vault());
  std::vector<double> written;
  std::vector<double> mapped;
  const auto milliseconds_of = [](auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  // The two ways are timed in turn within each of the 15 rounds, so a slowdown during the run
  // lands on both.
  for (int round = 0; round < 15; ++round) {
    written.push_back(milliseconds_of([&] { benchmark::DoNotOptimize(database.get_all_items_json()); }));
    mapped.push_back(milliseconds_of([&] { benchmark::DoNotOptimize(database.get_all_items()); }));
  }
  const auto median = [](std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    // With 15 sorted times the median is index 7, the eighth value.
    return times[times.size() / 2];
  };
  const double now = median(written);
  const double before = median(mapped);
  // A ratio below 1 means that writing the JSON straight from the rows holds the slot for less
  // time than mapping the rows into items.
  std::printf(
      "listing of 10,000 under the slot, written from the rows / mapped into items: %.2f (%.1f ms / %.1f ms, "
      "medians of 15 rounds; goal <= 1)\n",
      now / before, now, before);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The report runs after Shutdown, so its line prints below the benchmark table and reuses the
  // static listing vault.
  report_listing_slot_hold();
  return 0;
}
