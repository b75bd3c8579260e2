/*
 * Tests the Base64 codec for the standard alphabet with padding. It checks the published vectors,
 * agreement with OpenSSL's EVP_EncodeBlock across many lengths, and the exact error text for each
 * malformed input. It also checks how every byte value is judged at every position of a long text.
 * The decoder is strict: it reports one error, for the first offending byte from the left, and
 * accepts only tails whose unused bits are zero.
 */
#include "crypto/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <numeric>
#include <string>
#include <vector>

namespace velloran::crypto {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Bytes counting up from start and wrapping past 255 because the element type is uint8_t. For
// example, n = 3 with start = 254 gives 254, 255, 0.
std::vector<std::uint8_t> counting_bytes(std::size_t n, std::uint8_t start) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), start);
  return bytes;
}

// Test vectors of RFC 4648, section 10.
TEST(Base64, EncodesAndDecodesRfc4648Vectors) {
  struct Case {
    std::string_view plain;
    std::string_view encoded;
  };
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(bytes_of(c.plain)), c.encoded) << c.plain;
    auto decoded = base64_decode(c.encoded);
    ASSERT_TRUE(decoded.has_value()) << c.encoded << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes_of(c.plain)) << c.encoded;
  }
}

// Every length up to a few groups of the encoder's wide steps, every byte
// value and both tail forms, checked against OpenSSL's own encoder.
TEST(Base64, MatchesOpenSslEncoderAndRoundTripsEveryLength) {
  for (std::size_t n = 0; n <= 300; ++n) {
    // Starting at n * 37, truncated to a byte, shifts the values from one length to the next, so
    // many byte values meet every tail length.
    const auto bytes = counting_bytes(n, static_cast<std::uint8_t>(n * 37));
    // EVP_EncodeBlock writes 4 symbols per 3 bytes, rounded up, plus a terminating NUL. For n = 4
    // that needs 4 * 2 + 1 = 9 bytes and returns 8, and the resize drops the NUL.
    std::string expected(4 * ((n + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()), bytes.data(), static_cast<int>(n));
    expected.resize(static_cast<std::size_t>(written));

    const std::string encoded = base64_encode(bytes);
    ASSERT_EQ(encoded, expected) << "length " << n;
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded.has_value()) << "length " << n << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes) << "length " << n;
  }
}

TEST(Base64, RejectsMalformedTextsWithOneDeterministicError) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Symbols are reported by decimal byte value and zero-based offset. Any '=' followed by
  // something else is reported at the first '='.
  const Case cases[] = {
      // A byte that may not stand where it stands, first from the left.
      {"QUJD\n", "Invalid symbol 10, offset 4."},
      {"QU\nJD", "Invalid symbol 10, offset 2."},
      {"QUJD\r\nQUJD", "Invalid symbol 13, offset 4."},
      {" QQ==", "Invalid symbol 32, offset 0."},
      {"QUJD-_==", "Invalid symbol 45, offset 4."},
      {"QUJD\xff", "Invalid symbol 255, offset 4."},
      {std::string_view("QU\0D", 4), "Invalid symbol 0, offset 2."},
      {"QQ=A", "Invalid symbol 61, offset 2."},
      {"QQ==QQ==", "Invalid symbol 61, offset 2."},
      {"QQ==\n", "Invalid symbol 61, offset 2."},
      {"QUJDR\n", "Invalid symbol 10, offset 5."},
      {"Q\n", "Invalid symbol 10, offset 1."},
      // One symbol over a whole number of groups: no encoding is that long.
      {"Q", "Invalid input length: 1"},
      {"QUJDR", "Invalid input length: 5"},
      {"Q===", "Invalid input length: 1"},
      {"QUJDR==", "Invalid input length: 5"},
      // Padding missing, excessive or where none belongs.
      {"QQ", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"QQ===", "Invalid padding"},
      {"QUI", "Invalid padding"},
      {"QUI==", "Invalid padding"},
      {"QUJD=", "Invalid padding"},
      {"QUJD====", "Invalid padding"},
      {"=", "Invalid padding"},
      {"====", "Invalid padding"},
      {"QR", "Invalid padding"},
      // Bits in the last symbol that encode no byte.
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
      {"QUJDQUJ=", "Invalid last symbol 74, offset 6."},
  };
  // ASSERT_FALSE returns before error() would be read on a decoded result.
  for (const auto& c : cases) {
    auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error(), c.error) << c.text;
  }
}

// The bulk of a long text is decoded in blocks of 16: every byte value must
// be judged alike at every place inside and across those blocks.
TEST(Base64, JudgesEveryByteValueAtEveryPlaceOfALongText) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // 72 bytes is a multiple of 3, so the text has no tail. Any alphabet symbol at any place still
  // decodes and re-encodes to itself. Offsets 0 to 47 cover the first three blocks of 16.
  const std::string valid = base64_encode(counting_bytes(72, 0));  // 96 symbols, no padding
  for (std::size_t offset = 0; offset < 48; ++offset) {
    for (int value = 0; value < 256; ++value) {
      std::string text = valid;
      text[offset] = static_cast<char>(value);
      auto decoded = base64_decode(text);
      // Bytes outside the alphabet include '=' and every value above 127. The replaced byte is the
      // only bad one, so the error names its offset.
      const bool in_alphabet = kAlphabet.find(static_cast<char>(value)) != std::string_view::npos;
      if (in_alphabet) {
        ASSERT_TRUE(decoded.has_value()) << value << " at " << offset;
        EXPECT_EQ(base64_encode(*decoded), text) << value << " at " << offset;
      } else {
        ASSERT_FALSE(decoded.has_value()) << value << " at " << offset;
        EXPECT_EQ(decoded.error(),
                  "Invalid symbol " + std::to_string(value) + ", offset " + std::to_string(offset) + ".");
      }
    }
  }
}

TEST(Base64, RoundTripsALargeRandomBuffer) {
  std::vector<std::uint8_t> bytes(100'001);
  // A fixed-seed linear congruential generator keeps the buffer reproducible, and its top byte is
  // used because the low bits cycle quickly. 100001 bytes leave a 2-byte tail, so the text ends
  // with one '='.
  std::uint32_t state = 12345;
  for (auto& b : bytes) {
    state = state * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  const std::string encoded = base64_encode(bytes);
  // One byte over the encoded size leaves room for EVP_EncodeBlock's NUL, and the resize then
  // trims to what it wrote.
  std::string expected(encoded.size() + 1, '\0');
  expected.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()),
                                                           bytes.data(), static_cast<int>(bytes.size()))));
  EXPECT_EQ(encoded, expected);
  EXPECT_EQ(base64_decode(encoded).value(), bytes);
}

TEST(Base64, AcceptsCanonicalTailsWithZeroUnusedBits) {
  // These tails have zero unused bits, unlike the refused "QR==" and "QUJ=". "+/+/" exercises the
  // last two alphabet symbols.
  EXPECT_EQ(base64_decode("QQ==").value(), bytes_of("A"));
  EXPECT_EQ(base64_decode("QUI=").value(), bytes_of("AB"));
  EXPECT_EQ(base64_decode("+/+/").value(), (std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}));
}

}  // namespace
}  // namespace velloran::crypto
