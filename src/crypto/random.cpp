#include "crypto/random.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/hex.h"

// Every envelope, item id and password character needs a few random bytes,
// and each call into OpenSSL's generator costs microseconds whatever its size.
// Small requests are therefore served from a per-thread pool that is filled
// from the generator 1 KiB at a time. Bytes leave the pool once and are wiped
// there as they go; a forked child starts with an empty pool, so it never
// hands out its parent's bytes (a repeated nonce would break the cipher).
namespace velloran::crypto {

namespace {

constexpr std::size_t kPoolSize = 1024;
constexpr std::size_t kLargestPooledRequest = 64;

void fill_from_generator(std::span<std::uint8_t> out) {
  // RAND_bytes draws from the calling thread's own DRBG, so no lock is taken.
  while (!out.empty()) {
    const std::size_t chunk = std::min<std::size_t>(out.size(), INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1) {
      std::fputs("velloran: the secure random generator failed\n", stderr);
      std::abort();
    }
    out = out.subspan(chunk);
  }
}

struct Pool {
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() { empty(); }

  void empty() {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    next = kPoolSize;
  }

  std::array<std::uint8_t, kPoolSize> bytes{};
  std::size_t next = kPoolSize;
};

thread_local Pool t_pool;

// Runs in the child, in the one thread that survives the fork.
void empty_pool_after_fork() { t_pool.empty(); }

}  // namespace

void random_bytes(std::span<std::uint8_t> out) {
  if (out.size() > kLargestPooledRequest) {
    fill_from_generator(out);
    return;
  }
  static const bool fork_handler_registered = pthread_atfork(nullptr, nullptr, empty_pool_after_fork) == 0;
  if (!fork_handler_registered) {
    fill_from_generator(out);
    return;
  }
  Pool& pool = t_pool;
  if (kPoolSize - pool.next < out.size()) {
    fill_from_generator(pool.bytes);
    pool.next = 0;
  }
  std::uint8_t* taken = pool.bytes.data() + pool.next;
  std::memcpy(out.data(), taken, out.size());
  OPENSSL_cleanse(taken, out.size());
  pool.next += out.size();
}

std::uint64_t random_u64() {
  std::array<std::uint8_t, 8> bytes;
  random_bytes(bytes);
  std::uint64_t value = 0;
  for (const std::uint8_t b : bytes) {
    value = value << 8 | b;
  }
  return value;
}

std::string new_uuid_v4() {
  std::array<std::uint8_t, 16> bytes;
  random_bytes(bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text.push_back('-');
    }
    text.push_back(text::kHexDigits[bytes[i] >> 4]);
    text.push_back(text::kHexDigits[bytes[i] & 0xF]);
  }
  return text;
}

}  // namespace velloran::crypto
