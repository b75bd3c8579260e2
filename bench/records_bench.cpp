// Throughput of the payload writer and reader on the largest document the
// page can send (10 MiB of file, about 14 MB of Base64), next to a plain
// memcpy of the same bytes as the ceiling.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "records/json_reader.h"
#include "records/json_writer.h"

namespace {

using velloran::records::DocumentData;

constexpr std::size_t kFileBytes = 10 * 1024 * 1024;

const DocumentData& large_document() {
  static const DocumentData document = [] {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(42);
    std::string base64((kFileBytes + 2) / 3 * 4, 'A');
    for (char& c : base64) {
      c = kAlphabet[random() % 64];
    }
    base64.replace(base64.size() - 2, 2, "==");  // 10 MiB leaves one byte in the last group
    return DocumentData{"scan.pdf", std::move(base64), kFileBytes, "application/pdf", "signed copy"};
  }();
  return document;
}

std::string large_document_json() {
  std::string text;
  velloran::records::write_document_data_json(text, large_document());
  return text;
}

void BM_WriteDocumentJson(benchmark::State& state) {
  const DocumentData& document = large_document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    velloran::records::write_document_data_json(out, document);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteDocumentJson)->Unit(benchmark::kMillisecond);

void BM_ReadDocumentJson(benchmark::State& state) {
  const std::string text = large_document_json();
  for (auto _ : state) {
    auto document = velloran::records::parse_document_data_json(text);
    if (!document) {
      state.SkipWithError(document.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(document->file_data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadDocumentJson)->Unit(benchmark::kMillisecond);

// The same bytes into a fresh buffer each time, as the writer and reader do.
void BM_MemcpySameBytes(benchmark::State& state) {
  const std::string text = large_document_json();
  for (auto _ : state) {
    const auto copy = std::make_unique_for_overwrite<char[]>(text.size());
    std::memcpy(copy.get(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
