// What one page load costs the shell: resolving and decompressing each
// embedded asset, the script module above all, as the web view requests it.

#include <benchmark/benchmark.h>

#include <string>

#include "shell/assets.h"
#include "shell/embedded.h"

namespace {

using velloran::shell::AssetTable;

const AssetTable& table() {
  // A function-local static: the entries are copied and sorted on the first call only, not on each
  // timed iteration.
  static const AssetTable assets = [] {
    const auto entries = velloran::shell::embedded::asset_entries();
    return AssetTable({entries.begin(), entries.end()});
  }();
  return assets;
}

std::string key_with_prefix(std::string_view prefix, std::string_view suffix) {
  // Returns the first match in key order; when nothing matches, the page's key keeps the benchmark
  // running.
  for (auto key : table().keys()) {
    if (key.starts_with(prefix) && key.ends_with(suffix)) return std::string(key);
  }
  return "/index.html";
}

void serve(benchmark::State& state, const std::string& path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto asset = velloran::shell::resolve_asset(table(), path);
    // Only the last iteration's size is kept, and a failed resolve counts as zero bytes.
    bytes = asset ? asset->bytes.size() : 0;
    benchmark::DoNotOptimize(asset);
  }
  // The throughput figure assumes every iteration served the same number of bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ServeScriptModule(benchmark::State& state) { serve(state, key_with_prefix("/assets/", ".js")); }
void BM_ServeStylesheet(benchmark::State& state) { serve(state, key_with_prefix("/assets/", ".css")); }
// "/" loses its trailing slash, becomes empty and is served as the page.
void BM_ServePage(benchmark::State& state) { serve(state, "/"); }
void BM_ServeDarkLogo(benchmark::State& state) { serve(state, "/logo-bg.png"); }
// No such file exists: three lookups miss, then the page is decompressed and served in its place.
void BM_ServeUnknownPath(benchmark::State& state) { serve(state, "/assets/missing.js"); }

BENCHMARK(BM_ServeScriptModule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeStylesheet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServeDarkLogo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeUnknownPath)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs the benchmarks registered above.
BENCHMARK_MAIN();
