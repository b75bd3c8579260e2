/*
 * Tests CryptoManager, which turns text into an EncryptedData envelope of two Base64 strings, data
 * and nonce, and back. The fixture keeps two managers whose passwords differ by one letter, and
 * tests reach them through manager() and other(). decrypt_error reduces a result to its display
 * text so that refusals can be compared exactly. The cases cover envelope size, fresh nonces, bit
 * damage, wrong keys, the order of envelope checks, non-UTF-8 plaintext and concurrent use of
 * copies.
 */
#include "crypto/crypto_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crypto/base64.h"
#include "crypto/key_derivation.h"
#include "test_bytes.h"

namespace velloran::crypto {
namespace {

using records::EncryptedData;

// Authentication failures must all produce this one text, whatever the cause: damage, a wrong key
// or data shorter than a tag.
const std::string kCipherFailure = std::string("Decryption failed: ") + kCipherFailureText;

// Each manager costs a full key derivation: built once per suite.
class CryptoManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Passwords that differ only in their last letter give the cross-key tests a near miss.
    manager_ = CryptoManager::create("correct horse battery staple").value();
    other_ = CryptoManager::create("correct horse battery stapler").value();
  }
  static void TearDownTestSuite() {
    // Reset so the managers are destroyed when the suite ends, not at static destruction.
    manager_.reset();
    other_.reset();
  }

  static const CryptoManager& manager() { return *manager_; }
  static const CryptoManager& other() { return *other_; }

  static EncryptedData seal(std::string_view plaintext) { return manager().encrypt(plaintext).value(); }

  static std::string decrypt_error(const CryptoManager& m, const EncryptedData& envelope) {
    auto opened = m.decrypt(envelope);
    // The sentinel equals no error text, so an unexpected success fails the comparison instead of
    // reading error() of a success.
    return opened ? std::string("(opened)") : opened.error().display();
  }

  static inline std::optional<CryptoManager> manager_;
  static inline std::optional<CryptoManager> other_;
};

TEST_F(CryptoManagerTest, RoundTripsTextsAndSizesTheEnvelope) {
  const std::string texts[] = {
      "",
      "x",
      R"({"content":"shopping list","is_markdown":false})",
      "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91",
      // Around and across the pieces that go to Base64 one at a time.
      std::string(12 * 1024 - 1, 'a'),
      std::string(12 * 1024, 'b'),
      std::string(12 * 1024 + 1, 'c'),
      std::string(24 * 1024, 'd'),
      std::string(100'003, 'q'),
  };
  for (const auto& text : texts) {
    const EncryptedData envelope = seal(text);
    // The ciphertext is as long as the text, plus a 16-byte tag, all in padded Base64: 4 *
    // ceil((len + 16) / 3). For example, "x" gives 4 * ((1 + 18) / 3) = 24 symbols.
    EXPECT_EQ(envelope.data.size(), 4 * ((text.size() + 16 + 2) / 3)) << text.size();
    // 16 symbols without '=' encode exactly 12 bytes.
    EXPECT_EQ(envelope.nonce.size(), 16u);
    EXPECT_EQ(envelope.nonce.find('='), std::string::npos);
    auto opened = manager().decrypt(envelope);
    ASSERT_TRUE(opened.has_value()) << opened.error().display();
    EXPECT_EQ(*opened, text);
  }
}

TEST_F(CryptoManagerTest, EmptyPlaintextIsTheTagAlone) {
  const EncryptedData envelope = seal("");
  EXPECT_EQ(envelope.data.size(), 24u);
  EXPECT_EQ(base64_decode(envelope.data).value().size(), 16u);
  EXPECT_EQ(manager().decrypt(envelope).value(), "");
}

TEST_F(CryptoManagerTest, EveryEncryptionDrawsAFreshNonce) {
  const EncryptedData first = seal("same text");
  const EncryptedData second = seal("same text");
  EXPECT_NE(first.nonce, second.nonce);
  EXPECT_NE(first.data, second.data);
  EXPECT_EQ(manager().decrypt(first).value(), "same text");
  EXPECT_EQ(manager().decrypt(second).value(), "same text");
}

TEST_F(CryptoManagerTest, AnyChangedBitOfDataOrNonceIsRefused) {
  const EncryptedData envelope = seal("a short secret payload");
  const auto data = base64_decode(envelope.data).value();
  const auto nonce = base64_decode(envelope.nonce).value();
  for (std::size_t i = 0; i < data.size(); ++i) {
    auto damaged = data;
    // Each byte gets one flipped bit, and the bit position cycles 0 to 7 along the data. The nonce
    // loop below cycles from the high bit down.
    damaged[i] ^= static_cast<std::uint8_t>(1u << (i % 8));
    EXPECT_EQ(decrypt_error(manager(), {base64_encode(damaged), envelope.nonce}), kCipherFailure)
        << "data " << i;
  }
  for (std::size_t i = 0; i < nonce.size(); ++i) {
    auto damaged = nonce;
    damaged[i] ^= static_cast<std::uint8_t>(0x80u >> (i % 8));
    EXPECT_EQ(decrypt_error(manager(), {envelope.data, base64_encode(damaged)}), kCipherFailure)
        << "nonce " << i;
  }
}

// Documents are decoded and opened in one buffer: every size class of the
// Base64 tail and of the decoder's blocks, whole or damaged anywhere.
TEST_F(CryptoManagerTest, LargeTextsOpenWholeAndDamagedOnesGiveNoText) {
  // Sizes 1 to 3 give every Base64 tail class, and 47 to 49 sit around a multiple of 16. The two
  // large sizes reach megabyte scale, and the second is not a multiple of 3.
  for (const std::size_t n :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{47}, std::size_t{48}, std::size_t{49},
        std::size_t{1} << 20, (std::size_t{3} << 20) + 1}) {
    std::string plaintext(n, '\0');
    for (std::size_t i = 0; i < n; ++i) plaintext[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    const EncryptedData envelope = seal(plaintext);
    const auto opened = manager().decrypt(envelope);
    ASSERT_TRUE(opened.has_value()) << n;
    EXPECT_EQ(*opened, plaintext) << n;
    EXPECT_EQ(opened->size(), n);

    auto sealed = base64_decode(envelope.data).value();
    // Sealed bytes are ciphertext then tag. So 0 and n / 2 hit the ciphertext, n hits the first
    // tag byte, and the last index hits the last tag byte.
    for (const std::size_t at : {std::size_t{0}, n / 2, n, sealed.size() - 1}) {
      auto damaged = sealed;
      damaged[at] ^= 0x10;
      EXPECT_EQ(decrypt_error(manager(), {base64_encode(damaged), envelope.nonce}), kCipherFailure)
          << n << " at " << at;
    }
  }
}

TEST_F(CryptoManagerTest, AnotherKeyReadsLikeDamagedData) {
  // Checks both directions: the other key opening this manager's envelope, and this manager
  // opening the other's.
  EXPECT_EQ(decrypt_error(other(), seal("secret")), kCipherFailure);
  EXPECT_EQ(decrypt_error(manager(), other().encrypt(std::string_view("secret")).value()), kCipherFailure);
}

TEST_F(CryptoManagerTest, ManagersFromTheSamePasswordAndCopiesShareTheKey) {
  const CryptoManager again = CryptoManager::create("correct horse battery staple").value();
  const CryptoManager copy = manager();
  const EncryptedData envelope = seal("shared");
  EXPECT_EQ(again.decrypt(envelope).value(), "shared");
  EXPECT_EQ(copy.decrypt(envelope).value(), "shared");
  EXPECT_EQ(manager().decrypt(again.encrypt(std::string_view("back")).value()).value(), "back");
}

TEST_F(CryptoManagerTest, AManagerFromTheDerivedKeyIsThatOfThePassword) {
  // derive_key on the same password must yield the key create derives, so envelopes pass both
  // ways. The stapler key must fail like any wrong key.
  const CryptoManager from_key = CryptoManager::from_key(derive_key("correct horse battery staple")).value();
  EXPECT_EQ(from_key.decrypt(seal("same key")).value(), "same key");
  EXPECT_EQ(manager().decrypt(from_key.encrypt(std::string_view("back")).value()).value(), "back");
  const CryptoManager other_key =
      CryptoManager::from_key(derive_key("correct horse battery stapler")).value();
  EXPECT_EQ(decrypt_error(other_key, seal("same key")), kCipherFailure);
}

TEST_F(CryptoManagerTest, DataShorterThanATagIsRefused) {
  const std::string nonce = seal("").nonce;
  // Decoded data lengths 0 to 15 are all shorter than a tag. Each gets the generic failure text,
  // not an error of its own.
  for (std::size_t n = 0; n < 16; ++n) {
    const std::vector<std::uint8_t> bytes(n, 0x41);
    EXPECT_EQ(decrypt_error(manager(), {base64_encode(bytes), nonce}), kCipherFailure) << n;
  }
}

// Each check fails before the next one runs.
TEST_F(CryptoManagerTest, ChecksTheEnvelopeInOrder) {
  const EncryptedData good = seal("payload");
  const std::string nonce8 = base64_encode(std::vector<std::uint8_t>(8, 1));
  const std::string nonce16 = base64_encode(std::vector<std::uint8_t>(16, 1));
  struct Case {
    EncryptedData envelope;
    std::string error;
  };
  // The cases fix the order of checks. Case 1 has both strings bad and reports the nonce's offset
  // 8, so nonce Base64 is checked before data Base64. Case 4 shows data Base64 is checked before
  // nonce length, which comes before authentication. Empty strings decode and fail only on length.
  const Case cases[] = {
      {{"!!!!", "AAAAAAAA\nAAAAAAA"}, "Decryption failed: Invalid symbol 10, offset 8."},
      {{good.data, "AAAAAAAAAAAAAAA"}, "Decryption failed: Invalid padding"},
      {{"QR==", good.nonce}, "Decryption failed: Invalid last symbol 82, offset 1."},
      {{"QUJD\n", nonce8}, "Decryption failed: Invalid symbol 10, offset 4."},
      {{good.data, nonce8}, "Decryption failed: invalid nonce length"},
      {{good.data, nonce16}, "Decryption failed: invalid nonce length"},
      {{"", ""}, "Decryption failed: invalid nonce length"},
      {{"QUJD", good.nonce}, kCipherFailure},
  };
  for (const auto& c : cases) {
    auto opened = manager().decrypt(c.envelope);
    ASSERT_FALSE(opened.has_value()) << c.error;
    EXPECT_EQ(opened.error().kind(), CryptoError::Kind::Decryption);
    EXPECT_EQ(opened.error().display(), c.error);
  }
}

TEST_F(CryptoManagerTest, AuthenticBytesThatAreNotTextAreRefused) {
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte. The authentic
  // plaintext is therefore refused at index 2.
  const std::uint8_t not_text[] = {'o', 'k', 0xC3, 0x28};
  const EncryptedData envelope = manager().encrypt(std::span<const std::uint8_t>(not_text)).value();
  EXPECT_EQ(decrypt_error(manager(), envelope),
            "Decryption failed: invalid utf-8 sequence of 1 bytes from index 2");
}

// Copies share one keyed context: concurrent use must not disturb each other.
TEST_F(CryptoManagerTest, EncryptsAndDecryptsOnManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread captures its own copy and writes only its own failures slot, so the counters
    // need no lock while the copies share one keyed context.
    threads.emplace_back([t, &failures, copy = manager()] {
      for (int r = 0; r < kRounds; ++r) {
        const std::string text = "thread " + std::to_string(t) + " round " + std::to_string(r);
        auto envelope = copy.encrypt(text);
        auto opened = envelope ? copy.decrypt(*envelope) : std::unexpected(envelope.error());
        if (!opened || *opened != text) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace velloran::crypto
