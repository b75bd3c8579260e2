// Figures for the cryptography: key derivation, the envelope of a whole
// document (10 MiB of file as its ~14 MB Base64 text) and of 16 KiB blocks,
// the Base64 codec alone, and the password generator.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "crypto/aes_gcm.h"
#include "crypto/base64.h"
#include "crypto/crypto_manager.h"
#include "crypto/key_derivation.h"
#include "crypto/password_generator.h"
#include "crypto/random.h"

namespace {

using velloran::crypto::CryptoManager;

// The manager is built once, on the first call, from a fixed password, so the key derivation
// inside create is paid outside every timed loop. The .value() call takes for granted that
// creation succeeds.
const CryptoManager& bench_manager() {
  static const CryptoManager manager = CryptoManager::create("benchmark password").value();
  return manager;
}

// Returns n bytes filled by random_bytes. It supplies the plaintext for the cipher figure and the
// input for the Base64 figures.
std::vector<std::uint8_t> random_buffer(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  velloran::crypto::random_bytes(bytes);
  return bytes;
}

// A document payload as the page sends it: Base64 text of the file.
const std::string& document_text() {
  // The text is encoded once and kept for the whole process. 10,485,760 bytes become 4 *
  // ceil(10485760 / 3) = 13,981,016 characters, the ~14 MB text that every document figure seals,
  // opens or decodes.
  static const std::string text = velloran::crypto::base64_encode(random_buffer(10 * 1024 * 1024));
  return text;
}

void BM_DeriveKey(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration derives the key from the password again. Passing the key bytes' pointer to
    // DoNotOptimize keeps the derivation from being dropped.
    auto key = velloran::crypto::derive_key("benchmark password");
    benchmark::DoNotOptimize(key.bytes().data());
  }
}
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond);

void BM_Encrypt(benchmark::State& state) {
  // range(0) is the block size set by Arg below: 16,384 'x' characters.
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    auto envelope = bench_manager().encrypt(text);
    benchmark::DoNotOptimize(envelope->data.data());
  }
  // The byte count is 16,384 times the iterations, so the reported rate is plaintext bytes per
  // second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Encrypt)->Arg(16 * 1024)->Unit(benchmark::kMicrosecond);

void BM_Decrypt(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  // The envelope is sealed once outside the loop, so only decryption is timed, and each round
  // opens the same envelope.
  const auto envelope = bench_manager().encrypt(text).value();
  for (auto _ : state) {
    auto opened = bench_manager().decrypt(envelope);
    benchmark::DoNotOptimize(opened->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Decrypt)->Arg(16 * 1024)->Unit(benchmark::kMicrosecond);

// The cipher alone, as `openssl speed -evp aes-256-gcm` measures it.
void BM_GcmSealOnly(benchmark::State& state) {
  const auto plaintext = random_buffer(static_cast<std::size_t>(state.range(0)));
  const std::array<std::uint8_t, 32> key{};
  const std::array<std::uint8_t, 12> nonce{};
  // The keyed cipher is set up once, and out and tag are reused, so each round times gcm_seal
  // alone, with no allocation.
  const auto cipher = velloran::crypto::detail::make_keyed_cipher(key);
  std::vector<std::uint8_t> out(plaintext.size());
  std::array<std::uint8_t, 16> tag{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        velloran::crypto::detail::gcm_seal(*cipher, nonce, {}, plaintext, out.data(), tag));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_GcmSealOnly)->Arg(16 * 1024)->Unit(benchmark::kMicrosecond);

void BM_EncryptDecryptDocument(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    // One round seals and then reopens the whole text. Its byte rate counts text.size() once per
    // round even though two passes run.
    auto envelope = bench_manager().encrypt(text);
    auto opened = bench_manager().decrypt(*envelope);
    benchmark::DoNotOptimize(opened->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncryptDecryptDocument)->Unit(benchmark::kMillisecond);

void BM_EncryptDocument(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    auto envelope = bench_manager().encrypt(text);
    benchmark::DoNotOptimize(envelope->data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncryptDocument)->Unit(benchmark::kMillisecond);

void BM_DecryptDocument(benchmark::State& state) {
  const std::string& text = document_text();
  // The text is sealed once, so the rounds time only the opening of the ~14 MB text.
  const auto envelope = bench_manager().encrypt(text).value();
  for (auto _ : state) {
    auto opened = bench_manager().decrypt(envelope);
    benchmark::DoNotOptimize(opened->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecryptDocument)->Unit(benchmark::kMillisecond);

void BM_Base64Encode(benchmark::State& state) {
  // This figure counts raw bytes in (10 MiB), while the decode figure counts Base64 characters in
  // (13,981,016). Their rates are therefore over different units.
  const auto bytes = random_buffer(10 * 1024 * 1024);
  for (auto _ : state) {
    auto text = velloran::crypto::base64_encode(bytes);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    // The result is dereferenced without a check, so a failed decode is not reported as an error.
    auto bytes = velloran::crypto::base64_decode(text);
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

void BM_GeneratePassword(benchmark::State& state) {
  for (auto _ : state) {
    // This runs once with 16 and once with 4096 as the first argument, giving the cost at a short
    // and at a long length.
    auto password = velloran::crypto::generate_password(static_cast<std::uint64_t>(state.range(0)), true);
    benchmark::DoNotOptimize(password.data());
  }
}
BENCHMARK(BM_GeneratePassword)->Arg(16)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace

// BENCHMARK_MAIN supplies main, which parses the benchmark flags and runs every benchmark
// registered in this file.
BENCHMARK_MAIN();
