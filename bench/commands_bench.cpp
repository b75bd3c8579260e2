// Figures for the item and backup commands, all through the real dispatcher:
// note creation, the full listing of 10,000 items with its reply JSON beside
// a bare SELECT of the same rows, a 10 MiB document stored and opened, and
// export and import of a vault of 1,000 notes and ten 1 MiB documents with
// the peak memory of each (measured in fresh processes, so one phase's peak
// does not hide the next one's).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/call.h"
#include "app/dispatcher.h"
#include "crypto/base64.h"
#include "crypto/crypto_manager.h"
#include "crypto/random.h"
#include "database/database.h"
#include "records/json_writer.h"
#include "records/timestamp.h"
#include "support/passwords.h"
#include "support/temp_folder.h"

extern char** environ;

namespace {

using nlohmann::json;
using velloran::app::AppState;
using velloran::app::Call;
using velloran::app::CommandRuntime;
using velloran::app::Reply;

using velloran::testing::kMasterPassword;
using velloran::testing::TempFolder;

// A vault file in a folder of its own, open in a state with its own pool.
class BenchVault {
 public:
  explicit BenchVault(std::string folder, bool fresh = true) : folder_(std::move(folder)) {
    const std::string path = vault_path();
    if (fresh) std::ofstream(path, std::ios::trunc).flush();
    auto db = velloran::database::Database::open("sqlite:" + path).value();
    db.set_crypto(velloran::crypto::CryptoManager::create(kMasterPassword).value());
    state_.database.value = std::move(db);
  }
  BenchVault(const BenchVault&) = delete;
  BenchVault& operator=(const BenchVault&) = delete;
  ~BenchVault() { pool_.join(); }

  Reply call(std::string name, json args = json::object()) {
    std::promise<Reply> promise;
    auto reply = promise.get_future();
    Call call{std::move(name), std::move(args), [&promise](Reply r) { promise.set_value(std::move(r)); }};
    CommandRuntime runtime{pool_, state_};
    if (!velloran::app::dispatch_command(runtime, call)) std::abort();
    return reply.get();
  }

  [[nodiscard]] std::string vault_path() const { return folder_ + "/vault.db"; }

 private:
  std::string folder_;
  asio::thread_pool pool_{3};
  AppState state_;
};

json note_args(int i) {
  return {{"title", "note " + std::to_string(i)}, {"content", std::string(200, 'n')}, {"isMarkdown", false}};
}

// The page sends a document as the Base64 text of its bytes.
json document_args(std::size_t file_bytes) {
  std::vector<std::uint8_t> bytes(file_bytes);
  velloran::crypto::random_bytes(bytes);
  return {{"title", "document"},
          {"filename", "file.bin"},
          {"fileData", velloran::crypto::base64_encode(bytes)},
          {"fileSize", file_bytes},
          {"mimeType", "application/octet-stream"}};
}

void BM_CreateNote(benchmark::State& state) {
  const TempFolder folder;
  BenchVault vault(folder.path());
  int i = 0;
  for (auto _ : state) {
    const Reply reply = vault.call("create_note", note_args(i++));
    if (!reply.ok) state.SkipWithError(reply.json.c_str());
  }
}
BENCHMARK(BM_CreateNote)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One vault of 10,000 notes for both listing figures.
// Rows as create_note writes them, inserted in one transaction: ten thousand
// creations through the command would cost minutes of commits.
void insert_sealed_notes(const std::string& path, int count) {
  const auto manager = velloran::crypto::CryptoManager::create(kMasterPassword).value();
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO vault_items VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
  const auto start = velloran::records::now_utc();
  for (int i = 0; i < count; ++i) {
    std::string payload;
    velloran::records::write_note_data_json(payload, {std::string(200, 'n'), false});
    std::string envelope;
    velloran::records::write_encrypted_data_json(envelope, manager.encrypt(payload).value());
    const std::string time = velloran::records::format_timestamp({start.seconds + i, start.nanos},
                                                                 velloran::records::OffsetStyle::PlusZero);
    const std::string columns[] = {
        velloran::crypto::new_uuid_v4(), "note " + std::to_string(i), "\"Note\"", envelope, time, time, "[]"};
    for (int c = 0; c < 7; ++c) sqlite3_bind_text(insert, c + 1, columns[c].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

std::unique_ptr<BenchVault> g_ten_thousand_notes;

BenchVault& ten_thousand_notes() {
  static const TempFolder folder;
  if (!g_ten_thousand_notes) {
    g_ten_thousand_notes = std::make_unique<BenchVault>(folder.path());
    insert_sealed_notes(g_ten_thousand_notes->vault_path(), 10'000);
  }
  return *g_ten_thousand_notes;
}

void BM_GetAllItems10k(benchmark::State& state) {
  BenchVault& vault = ten_thousand_notes();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const Reply reply = vault.call("get_all_items");
    bytes = reply.json.size();
    benchmark::DoNotOptimize(reply.json.data());
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_GetAllItems10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under the listing: the same statement stepped over the same rows
// with every column read as text, and nothing built from it.
void BM_BareSelect10k(benchmark::State& state) {
  const std::string path = ten_thousand_notes().vault_path();
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const char* sql =
      "SELECT id, title, item_type, encrypted_data, created_at, updated_at, tags FROM vault_items ORDER BY "
      "updated_at DESC";
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::size_t rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < 7; ++c) {
        benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
      }
      ++rows;
    }
    sqlite3_finalize(statement);
    if (rows != 10'000) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_close(db);
}
BENCHMARK(BM_BareSelect10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Document10MiBCreateAndDecrypt(benchmark::State& state) {
  const TempFolder folder;
  BenchVault vault(folder.path());
  const json args = document_args(10 * 1024 * 1024);
  for (auto _ : state) {
    const Reply created = vault.call("create_document", args);
    const std::string id = json::parse(created.json)["id"];
    const Reply opened = vault.call("decrypt_document_data", {{"id", id}});
    if (!opened.ok) state.SkipWithError(opened.json.c_str());
    state.PauseTiming();
    vault.call("delete_item", {{"id", id}});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Document10MiBCreateAndDecrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Kilobytes of a /proc/self/status line such as "VmHWM:".
long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  }
  return -1;
}

// One backup phase in this fresh process: the vault is opened, then the
// command runs; the figures are its time and how far it lifted the peak
// resident size above what the open vault already used.
int run_backup_phase(const std::string& phase, const std::string& folder) {
  const std::string backup = folder + "/backup.vault";
  if (phase == "prepare") {
    BenchVault vault(folder);
    for (int i = 0; i < 1000; ++i) vault.call("create_note", note_args(i));
    for (int i = 0; i < 10; ++i) vault.call("create_document", document_args(1024 * 1024));
    return 0;
  }
  const bool exporting = phase == "export";
  const std::string vault_folder = exporting ? folder : folder + "/import";
  if (!exporting) std::filesystem::create_directory(vault_folder);
  BenchVault vault(vault_folder, !exporting);
  const long before = status_kib("VmHWM:");
  const auto start = std::chrono::steady_clock::now();
  const Reply reply = vault.call(exporting ? "export_vault" : "import_vault",
                                 {{"filePath", backup}, {"backupPassword", "backup password"}});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = status_kib("VmHWM:");
  std::printf(
      "%-7s %8.0f ms  peak RSS %7.1f MiB  (+%6.1f MiB over the open vault)  backup file %.1f MB  %s\n",
      phase.c_str(), seconds * 1000, peak / 1024.0, (peak - before) / 1024.0,
      static_cast<double>(std::filesystem::file_size(backup)) / 1e6, reply.json.c_str());
  return reply.ok ? 0 : 1;
}

void report_backup_memory(const char* self) {
  const TempFolder temp;
  const std::string folder = temp.path().string();
  std::printf("\nBackup of 1,000 notes and 10 documents of 1 MiB (each phase in a fresh process):\n");
  for (const char* phase : {"prepare", "export", "import"}) {
    std::fflush(stdout);
    std::vector<std::string> words = {self, "--backup-phase", phase, folder};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) break;
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%s failed\n", phase);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--backup-phase") return run_backup_phase(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_ten_thousand_notes.reset();
  report_backup_memory(argv[0]);
  return 0;
}
