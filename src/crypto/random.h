#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velloran::crypto {

// Fills the bytes from the cryptographically secure generator (OpenSSL's
// per-thread DRBG, small requests through a per-thread pool). Aborts the
// process if the generator fails: nothing may go on without randomness.
// Safe on any thread at once, and across fork().
void random_bytes(std::span<std::uint8_t> out);
[[nodiscard]] std::uint64_t random_u64();

// A version-4 UUID, 36 lower-case characters with hyphens.
[[nodiscard]] std::string new_uuid_v4();

}  // namespace velloran::crypto
