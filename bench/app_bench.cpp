// Figures for the app spine: what an unlock and a vault creation cost next to
// one key derivation (each derives the key once, so one derivation is the
// floor of both), and what the dispatcher adds to the cheapest command.
#include <benchmark/benchmark.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "crypto/key_derivation.h"
#include "support/passwords.h"
#include "support/scoped_env.h"

namespace {

using velloran::app::AppState;
using velloran::app::Call;
using velloran::app::CommandRuntime;
using velloran::app::Reply;

// A data home of its own with one vault in it, made once for the run.
struct BenchVault {
  velloran::testing::TempDataHome data_home;
  asio::thread_pool pool{4};
  AppState state;
  CommandRuntime runtime{pool, state};

  BenchVault() {
    if (!open().ok) std::abort();
  }
  ~BenchVault() { pool.join(); }

  // initialize_vault: an unlock of the vault made at start, or a creation
  // when the data home points at an empty folder.
  Reply open() {
    std::promise<Reply> promise;
    Call call{"initialize_vault", nlohmann::json{{"masterPassword", velloran::testing::kMasterPassword}},
              [&promise](Reply reply) { promise.set_value(std::move(reply)); }};
    if (!velloran::app::dispatch_command(runtime, call)) std::abort();
    return promise.get_future().get();
  }
};

BenchVault& bench_vault() {
  static BenchVault vault;
  return vault;
}

// Run on the same pool as the commands, so that both sides of the ratios
// meet the same scheduling on a busy machine.
void BM_DeriveKey(benchmark::State& state) {
  auto& vault = bench_vault();
  for (auto _ : state) {
    std::promise<void> done;
    asio::post(vault.pool, [&done] {
      auto key = velloran::crypto::derive_key(velloran::testing::kMasterPassword);
      benchmark::DoNotOptimize(key.bytes().data());
      done.set_value();
    });
    done.get_future().get();
  }
}
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_UnlockExistingVault(benchmark::State& state) {
  auto& vault = bench_vault();
  for (auto _ : state) {
    Reply reply = vault.open();
    if (!reply.ok) state.SkipWithError(reply.json.c_str());
  }
}
BENCHMARK(BM_UnlockExistingVault)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Each round creates a new vault in a data home of its own; removing the file
// between rounds is not timed.
void BM_CreateVault(benchmark::State& state) {
  auto& vault = bench_vault();
  velloran::testing::TempDataHome fresh_home;
  const std::filesystem::path file = fresh_home.vault_file();
  for (auto _ : state) {
    Reply reply = vault.open();
    state.PauseTiming();
    if (!reply.ok || reply.json != "\"Vault created successfully\"") state.SkipWithError(reply.json.c_str());
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateVault)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_GreetDispatch(benchmark::State& state) {
  asio::thread_pool pool(1);
  AppState app_state;
  CommandRuntime runtime{pool, app_state};
  const nlohmann::json args{{"name", "benchmark"}};
  Reply last;
  for (auto _ : state) {
    Call call{"greet", args, [&last](Reply reply) { last = std::move(reply); }};
    benchmark::DoNotOptimize(velloran::app::dispatch_command(runtime, call));
  }
  pool.join();
  if (!last.ok) state.SkipWithError("greet failed");
}
BENCHMARK(BM_GreetDispatch);

// Remembers each benchmark's real time per iteration, in nanoseconds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        nanoseconds_[run.benchmark_name()] =
            run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The first benchmark whose full name (with its options) starts with `name`.
  [[nodiscard]] double time_of(const std::string& name) const {
    auto it = nanoseconds_.lower_bound(name);
    return it != nanoseconds_.end() && it->first.starts_with(name) ? it->second : 0.0;
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double derive = reporter.time_of("BM_DeriveKey/");
  const double unlock = reporter.time_of("BM_UnlockExistingVault/");
  const double create = reporter.time_of("BM_CreateVault/");
  const auto to_ms = [](double nanoseconds) { return nanoseconds / 1e6; };
  if (derive > 0 && unlock > 0) {
    std::cout << "unlock in process / one key derivation: " << unlock / derive << " (" << to_ms(unlock)
              << " ms / " << to_ms(derive) << " ms; goal <= 1.15)\n";
  }
  if (derive > 0 && create > 0) {
    std::cout << "create vault in process / one key derivation: " << create / derive << " (" << to_ms(create)
              << " ms / " << to_ms(derive) << " ms; goal <= 1.2)\n";
  }
  const double greet = reporter.time_of("BM_GreetDispatch");
  if (greet > 0) std::cout << "greet through the dispatcher: " << greet << " ns per call\n";
  benchmark::Shutdown();
  return 0;
}
