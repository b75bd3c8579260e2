/*
 * Checks the AES-256-GCM primitives against published test vectors, against forged inputs, and
 * under repeated use of one keyed context. The helpers seal_once and open_once wrap
 * make_keyed_cipher, gcm_seal and gcm_open into whole-buffer calls. Both lay a message out as
 * ciphertext followed by tag, which is also how the expected vector bytes are built. The forgery
 * and reuse tests call gcm_open directly, because they need a separate tag and an output buffer
 * they prepare themselves. Each test builds its own cipher, so no test depends on another.
 */
#include "crypto/aes_gcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "test_bytes.h"

namespace velloran::crypto {
namespace {

using testing::from_hex;

// Parses hex into a fixed-size array. Short input is zero-filled and bytes past N are dropped: 24
// hex digits give exactly the 12 bytes fixed<12> needs, while an empty string gives N zero bytes.
template <std::size_t N>
std::array<std::uint8_t, N> fixed(std::string_view hex) {
  std::array<std::uint8_t, N> out{};
  const auto bytes = from_hex(hex);
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
  return out;
}

// One message sealed under a raw key: the ciphertext followed by the tag.
std::optional<std::vector<std::uint8_t>> seal_once(std::span<const std::uint8_t, 32> key,
                                                   std::span<const std::uint8_t, detail::kNonceLength> nonce,
                                                   std::span<const std::uint8_t> aad,
                                                   std::span<const std::uint8_t> plaintext) {
  const auto cipher = detail::make_keyed_cipher(key);
  // Sized for ciphertext plus tag. The ciphertext is written from the start and the tag span is
  // carved from the last tag-length bytes, so an empty plaintext gives a buffer that holds only
  // the tag.
  std::vector<std::uint8_t> sealed(plaintext.size() + detail::kTagLength);
  // !cipher is tested first, so gcm_seal is reached only with a built context. Either failure maps
  // to nullopt.
  if (!cipher || !detail::gcm_seal(*cipher, nonce, aad, plaintext, sealed.data(),
                                   std::span(sealed).subspan(plaintext.size()).first<detail::kTagLength>())) {
    return std::nullopt;
  }
  return sealed;
}

// The plaintext of a sealed message, if its tag matches.
std::optional<std::vector<std::uint8_t>> open_once(std::span<const std::uint8_t, 32> key,
                                                   std::span<const std::uint8_t, detail::kNonceLength> nonce,
                                                   std::span<const std::uint8_t> aad,
                                                   std::span<const std::uint8_t> sealed) {
  // Input shorter than a tag cannot be split, so it is refused before any cipher is built. This
  // also keeps the subtraction below from wrapping.
  if (sealed.size() < detail::kTagLength) return std::nullopt;
  const auto cipher = detail::make_keyed_cipher(key);
  // The first n bytes are ciphertext and the rest is the tag. For example, a 76-byte input with
  // the 16-byte tag gives n = 60.
  const std::size_t n = sealed.size() - detail::kTagLength;
  std::vector<std::uint8_t> plaintext(n);
  if (!cipher || !detail::gcm_open(*cipher, nonce, aad, sealed.first(n),
                                   sealed.subspan(n).first<detail::kTagLength>(), plaintext.data())) {
    return std::nullopt;
  }
  return plaintext;
}

// One case as hex strings. An empty string is an empty field, so case 13 has neither plaintext nor
// ciphertext and checks the tag alone.
struct GcmVector {
  const char* name;
  std::string_view key, nonce, aad, plaintext, ciphertext, tag;
};

// Shared by cases 15 and 16. Case 16 takes only the first 120 hex digits, that is 60 bytes, of the
// plaintext and ciphertext.
constexpr std::string_view kKey15 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
constexpr std::string_view kPlain15 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
constexpr std::string_view kCipher15 =
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
    "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad";

// Test cases 13 to 16 of "The Galois/Counter Mode of Operation (GCM)"
// (McGrew and Viega, the GCM paper submitted to NIST): AES-256 with a
// 96-bit IV.
const GcmVector kVectors[] = {
    {"case 13", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case 14", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18",
     "d0d1c8a799996bf0265b98b5d48ab919"},
    {"case 15", kKey15, "cafebabefacedbaddecaf888", "", kPlain15, kCipher15,
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"case 16", kKey15, "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     kPlain15.substr(0, 120), kCipher15.substr(0, 120), "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(AesGcm, SealsAndOpensNistVectors) {
  for (const auto& v : kVectors) {
    const auto key = fixed<32>(v.key);
    const auto nonce = fixed<12>(v.nonce);
    // Expected output is the ciphertext with the tag appended, the layout seal_once produces and
    // open_once takes.
    auto expected = from_hex(v.ciphertext);
    const auto tag = from_hex(v.tag);
    expected.insert(expected.end(), tag.begin(), tag.end());

    const auto sealed = seal_once(key, nonce, from_hex(v.aad), from_hex(v.plaintext));
    ASSERT_TRUE(sealed.has_value()) << v.name;
    EXPECT_EQ(*sealed, expected) << v.name;

    // Opens the published bytes rather than *sealed, so the open path is checked against the
    // vector itself.
    const auto opened = open_once(key, nonce, from_hex(v.aad), expected);
    ASSERT_TRUE(opened.has_value()) << v.name;
    EXPECT_EQ(*opened, from_hex(v.plaintext)) << v.name;
  }
}

// A forged message must leave no decrypted byte in the caller's buffer.
TEST(AesGcm, OpenRefusesForgeriesAndWipesItsOutput) {
  // Case 16 is the only vector with AAD, so all three inputs can be forged. Its AAD is 20 bytes,
  // which makes byte 19 the last one.
  const GcmVector& v = kVectors[3];
  const auto key = fixed<32>(v.key);
  const auto nonce = fixed<12>(v.nonce);
  const auto aad = from_hex(v.aad);
  const auto ciphertext = from_hex(v.ciphertext);
  const auto tag = fixed<16>(v.tag);
  const auto cipher = detail::make_keyed_cipher(key);
  ASSERT_NE(cipher, nullptr);

  struct Forgery {
    const char* what;
    std::size_t aad_byte, ciphertext_byte, tag_byte;  // SIZE_MAX: left alone
  };
  constexpr auto kNone = SIZE_MAX;
  // Each forgery flips one bit in exactly one of AAD, ciphertext or tag, and leaves the other two
  // untouched.
  const Forgery forgeries[] = {
      {"tag", kNone, kNone, 15}, {"ciphertext", kNone, 0, kNone}, {"aad", 19, kNone, kNone}};
  for (const auto& f : forgeries) {
    // Fresh copies for each forgery, so one case's flipped bit does not carry into the next.
    auto a = aad;
    auto c = ciphertext;
    auto t = tag;
    if (f.aad_byte != kNone) a[f.aad_byte] ^= 1;
    if (f.ciphertext_byte != kNone) c[f.ciphertext_byte] ^= 0x80;
    if (f.tag_byte != kNone) t[f.tag_byte] ^= 1;
    // Prefilled with 0xEE, so an all-zero result proves gcm_open wrote zeros rather than leaving
    // the buffer alone.
    std::vector<std::uint8_t> out(c.size(), 0xEE);
    EXPECT_FALSE(detail::gcm_open(*cipher, nonce, a, c, t, out.data())) << f.what;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; })) << f.what;
    // Opened in place, the buffer that held the ciphertext keeps no
    // decrypted byte either.
    auto in_place = c;
    EXPECT_FALSE(detail::gcm_open(*cipher, nonce, a, in_place, t, in_place.data())) << f.what;
    EXPECT_TRUE(std::all_of(in_place.begin(), in_place.end(), [](std::uint8_t b) { return b == 0; }))
        << f.what;
  }
  // The untouched inputs must still open in place. This shows in-place decryption works, so the
  // zeros above come from the refusal.
  auto in_place = ciphertext;
  ASSERT_TRUE(detail::gcm_open(*cipher, nonce, aad, in_place, tag, in_place.data()));
  EXPECT_EQ(in_place, from_hex(v.plaintext));
}

// The keyed context is only copied, so it serves call after call unchanged.
TEST(AesGcm, OneContextServesManyMessages) {
  const auto key = fixed<32>(kKey15);
  const auto cipher = detail::make_keyed_cipher(key);
  ASSERT_NE(cipher, nullptr);
  const auto nonce = fixed<12>("cafebabefacedbaddecaf888");
  const auto plaintext = from_hex(kPlain15);
  // Key, nonce and plaintext are the same every round, so each round must reproduce the case 15
  // ciphertext and tag exactly. Any state an earlier call left in the context would show up as a
  // mismatch here.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::uint8_t> ciphertext(plaintext.size());
    std::array<std::uint8_t, 16> tag{};
    ASSERT_TRUE(detail::gcm_seal(*cipher, nonce, {}, plaintext, ciphertext.data(), tag));
    EXPECT_EQ(ciphertext, from_hex(kCipher15));
    EXPECT_EQ(tag, fixed<16>("b094dac5d93471bdec1a502270e3cc6c"));
    std::vector<std::uint8_t> opened(ciphertext.size());
    ASSERT_TRUE(detail::gcm_open(*cipher, nonce, {}, ciphertext, tag, opened.data()));
    EXPECT_EQ(opened, plaintext);
  }
}

}  // namespace
}  // namespace velloran::crypto
