// A small coverage-guided fuzzer for compilers without libFuzzer support.
// It drives the same LLVMFuzzerTestOneInput entry point and takes the same
// basic options as libFuzzer, so targets and commands work with either:
//
//   target [-max_total_time=S] [-runs=N] [-max_len=N] [-seed=N] [-dict=FILE]
//          CORPUS_DIR [SEED_DIR...]      fuzz; new inputs are saved in CORPUS_DIR
//   target FILE...                       run each file once (reproduce a crash)
//
// Coverage comes from GCC's -fsanitize-coverage=trace-pc: every basic block
// of the instrumented code calls __sanitizer_cov_trace_pc, which counts the
// edge (previous block, this block) in a 64 KiB map. An input that reaches a
// new edge, or an edge a new power-of-two number of times, joins the corpus.
// A crash is left to the sanitizers; the death callback first saves the input
// as crash-<hash> in the working folder.
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::size_t kMapSize = 1 << 16;
std::array<std::uint8_t, kMapSize> g_edges{};
thread_local std::uintptr_t g_previous = 0;

using Bytes = std::vector<std::uint8_t>;
Bytes g_current;  // the input being run, saved if it crashes
std::atomic<std::int64_t> g_run_started_ms{0};

}  // namespace

extern "C" void __sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const std::uintptr_t here = (pc ^ (pc >> 16)) * 0x9E3779B1u;
  const std::size_t index = (here ^ g_previous) & (kMapSize - 1);
  if (g_edges[index] != 255) {
    ++g_edges[index];
  }
  g_previous = here >> 1;
}

extern "C" const char* __asan_default_options() { return "handle_abort=1:detect_leaks=1"; }

namespace {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string hex_hash(const Bytes& data) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const std::uint8_t b : data) {
    h = (h ^ b) * 1099511628211ULL;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

void write_file(const std::filesystem::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void save_crash() {
  const std::string name = "crash-" + hex_hash(g_current);
  write_file(name, g_current);
  std::fprintf(stderr, "\n== input saved as %s (%zu bytes)\n", name.c_str(), g_current.size());
}

// Hit counts fall into buckets (1, 2, 3, 4-7, 8-15, ...) as AFL does.
std::uint8_t bucket(std::uint8_t hits) {
  if (hits == 0) return 0;
  if (hits < 4) return static_cast<std::uint8_t>(1u << (hits - 1));
  return static_cast<std::uint8_t>(hits < 8 ? 8 : hits < 16 ? 16 : hits < 32 ? 32 : hits < 128 ? 64 : 128);
}

class Fuzzer {
 public:
  explicit Fuzzer(std::uint64_t seed) : random_(seed) {}

  // Runs one input; true when it reached something new.
  bool run(const Bytes& input) {
    g_current = input;
    g_edges.fill(0);
    g_previous = 0;
    g_run_started_ms = now_ms();
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_run_started_ms = 0;
    ++executions_;
    bool fresh = false;
    for (std::size_t i = 0; i < kMapSize; ++i) {
      // Most of the map stays empty: skip it a word at a time.
      if (i % 8 == 0) {
        std::uint64_t word;
        std::memcpy(&word, &g_edges[i], sizeof word);
        if (word == 0) {
          i += 7;
          continue;
        }
      }
      const std::uint8_t b = bucket(g_edges[i]);
      if ((b & ~seen_[i]) != 0) {
        if (seen_[i] == 0) ++edges_;
        seen_[i] |= b;
        fresh = true;
      }
    }
    return fresh;
  }

  void add(Bytes input) { corpus_.push_back(std::move(input)); }
  void add_token(Bytes token) { dictionary_.push_back(std::move(token)); }

  Bytes mutate(std::size_t max_len) {
    Bytes data = corpus_.empty() ? Bytes{} : corpus_[pick(corpus_.size())];
    const int rounds = 1 + static_cast<int>(pick(6));
    for (int r = 0; r < rounds; ++r) {
      mutate_once(data);
    }
    if (data.size() > max_len) {
      data.resize(max_len);
    }
    return data;
  }

  [[nodiscard]] std::size_t corpus_size() const { return corpus_.size(); }
  [[nodiscard]] std::uint64_t executions() const { return executions_; }
  [[nodiscard]] std::size_t edges() const { return edges_; }

 private:
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random_() % n); }

  void mutate_once(Bytes& data) {
    static constexpr std::uint8_t kInteresting[] = {0,    1,    0x1F, 0x20, '"',  '\\', '/',
                                                    0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xE0, 0xED,
                                                    0xF0, 0xF4, 0xFF, '0',  '9',  '-'};
    switch (pick(9)) {
      case 0:  // flip a bit
        if (!data.empty()) data[pick(data.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
        break;
      case 1:  // set a byte to an interesting value
        if (!data.empty()) data[pick(data.size())] = kInteresting[pick(std::size(kInteresting))];
        break;
      case 2:  // insert a random byte
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(pick(data.size() + 1)),
                    static_cast<std::uint8_t>(random_()));
        break;
      case 3:  // erase a range
        if (!data.empty()) {
          const std::size_t at = pick(data.size());
          const std::size_t n = 1 + pick(std::min<std::size_t>(16, data.size() - at));
          data.erase(data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        break;
      case 4:  // duplicate a range
        if (!data.empty()) {
          const std::size_t at = pick(data.size());
          const std::size_t n = 1 + pick(std::min<std::size_t>(64, data.size() - at));
          const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                            data.begin() + static_cast<std::ptrdiff_t>(at + n));
          data.insert(data.begin() + static_cast<std::ptrdiff_t>(pick(data.size() + 1)), piece.begin(),
                      piece.end());
        }
        break;
      case 5:
      case 6:  // insert a dictionary token
        if (!dictionary_.empty()) {
          const Bytes& token = dictionary_[pick(dictionary_.size())];
          data.insert(data.begin() + static_cast<std::ptrdiff_t>(pick(data.size() + 1)), token.begin(),
                      token.end());
        }
        break;
      case 7:  // splice the head of this input with the tail of another
        if (!corpus_.empty()) {
          const Bytes& other = corpus_[pick(corpus_.size())];
          data.resize(pick(data.size() + 1));
          const std::size_t from = pick(other.size() + 1);
          data.insert(data.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        }
        break;
      default:  // overwrite a byte with a random one
        if (!data.empty()) data[pick(data.size())] = static_cast<std::uint8_t>(random_());
        break;
    }
  }

  std::mt19937_64 random_;
  std::vector<Bytes> corpus_;
  std::vector<Bytes> dictionary_;
  std::array<std::uint8_t, kMapSize> seen_{};
  std::uint64_t executions_ = 0;
  std::size_t edges_ = 0;
};

// libFuzzer's dictionary format: one "token" a line, with \\, \" and \xNN.
std::vector<Bytes> read_dictionary(const std::filesystem::path& path) {
  std::vector<Bytes> tokens;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    Bytes token;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close) {
        if (line[i + 1] == 'x' && i + 3 < close) {
          token.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
          i += 3;
        } else {
          token.push_back(static_cast<std::uint8_t>(line[++i]));
        }
      } else {
        token.push_back(static_cast<std::uint8_t>(line[i]));
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Ends the process when one input runs for more than ten seconds.
void watch_for_hangs() {
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const std::int64_t started = g_run_started_ms;
      if (started != 0 && now_ms() - started > 10'000) {
        const std::string name = "timeout-" + hex_hash(g_current);
        write_file(name, g_current);
        std::fprintf(stderr, "\n== input ran over 10 s; saved as %s\n", name.c_str());
        _exit(70);
      }
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t max_total_time = 0;
  std::uint64_t runs = 0;
  std::size_t max_len = 4096;
  std::uint64_t seed = static_cast<std::uint64_t>(now_ms());
  std::vector<std::string> paths;
  std::vector<Bytes> tokens;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&arg] { return std::string(arg.substr(arg.find('=') + 1)); };
    if (arg.starts_with("-max_total_time="))
      max_total_time = std::stoll(value());
    else if (arg.starts_with("-runs="))
      runs = std::stoull(value());
    else if (arg.starts_with("-max_len="))
      max_len = std::stoull(value());
    else if (arg.starts_with("-seed="))
      seed = std::stoull(value());
    else if (arg.starts_with("-dict="))
      tokens = read_dictionary(value());
    else if (arg.starts_with("-"))
      std::fprintf(stderr, "ignoring unknown option %s\n", argv[i]);
    else
      paths.emplace_back(arg);
  }

  __sanitizer_set_death_callback(save_crash);
  watch_for_hangs();
  Fuzzer fuzzer(seed);

  const bool replay = !paths.empty() && std::filesystem::is_regular_file(paths[0]);
  if (replay) {
    for (const std::string& path : paths) {
      std::fprintf(stderr, "running %s\n", path.c_str());
      fuzzer.run(read_file(path));
    }
    std::fprintf(stderr, "ran %zu inputs\n", paths.size());
    return 0;
  }

  std::filesystem::path corpus_dir = paths.empty() ? "corpus" : paths[0];
  std::filesystem::create_directories(corpus_dir);
  for (Bytes& token : tokens) fuzzer.add_token(std::move(token));
  fuzzer.add({});
  for (const std::string& dir : paths) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      Bytes input = read_file(entry.path());
      if (input.size() <= max_len && fuzzer.run(input)) fuzzer.add(std::move(input));
    }
  }
  std::fprintf(stderr, "seeded: %zu inputs, %zu edges (seed %llu)\n", fuzzer.corpus_size(), fuzzer.edges(),
               static_cast<unsigned long long>(seed));

  const std::int64_t start = now_ms();
  std::int64_t last_report = start;
  for (;;) {
    const std::int64_t now = now_ms();
    if ((max_total_time > 0 && now - start >= max_total_time * 1000) ||
        (runs > 0 && fuzzer.executions() >= runs)) {
      break;
    }
    Bytes input = fuzzer.mutate(max_len);
    if (fuzzer.run(input)) {
      write_file(corpus_dir / hex_hash(input), input);
      fuzzer.add(std::move(input));
    }
    if (now - last_report >= 10'000) {
      last_report = now;
      std::fprintf(
          stderr, "#%llu  edges %zu  corpus %zu  exec/s %lld\n",
          static_cast<unsigned long long>(fuzzer.executions()), fuzzer.edges(), fuzzer.corpus_size(),
          static_cast<long long>(fuzzer.executions() * 1000 / std::max<std::int64_t>(1, now - start)));
    }
  }
  std::fprintf(stderr, "done: %llu runs in %lld s, %zu edges, corpus %zu, no crash\n",
               static_cast<unsigned long long>(fuzzer.executions()),
               static_cast<long long>((now_ms() - start) / 1000), fuzzer.edges(), fuzzer.corpus_size());
  return 0;
}
