#include "crypto/random.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <set>
#include <string>

namespace velloran::crypto {
namespace {

TEST(NewUuidV4, HasTheCanonicalLowerCaseFormWithVersionAndVariant) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string uuid = new_uuid_v4();
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    for (std::size_t k = 0; k < uuid.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(uuid[k], '-') << uuid;
      } else {
        EXPECT_NE(std::string_view("0123456789abcdef").find(uuid[k]), std::string_view::npos) << uuid;
      }
    }
    EXPECT_EQ(uuid[14], '4') << uuid;
    EXPECT_NE(std::string_view("89ab").find(uuid[19]), std::string_view::npos) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(RandomBytes, FillsTheWholeSpanWithFreshBytes) {
  // Two 64-byte draws agreeing, or a draw leaving its last byte untouched in
  // all of 32 tries, would each take chance of about 2^-256.
  std::array<std::uint8_t, 64> first{}, second{};
  random_bytes(first);
  random_bytes(second);
  EXPECT_NE(first, second);
  bool last_byte_set = false;
  for (int i = 0; i < 32 && !last_byte_set; ++i) {
    std::array<std::uint8_t, 5> bytes{};
    random_bytes(bytes);
    last_byte_set = bytes[4] != 0;
  }
  EXPECT_TRUE(last_byte_set);
  EXPECT_NE(random_u64(), random_u64());
}

// Small requests come from a per-thread pool: a forked child must not hand
// out the bytes its parent is about to use.
TEST(RandomBytes, ForkedChildDrawsOtherBytesThanItsParent) {
  std::array<std::uint8_t, 1> prime{};
  random_bytes(prime);  // the pool now holds bytes that both sides could take
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::array<std::uint8_t, 16> drawn{};
    random_bytes(drawn);
    const bool written =
        write(pipe_ends[1], drawn.data(), drawn.size()) == static_cast<ssize_t>(drawn.size());
    _exit(written ? 0 : 1);
  }
  std::array<std::uint8_t, 16> parent{}, from_child{};
  random_bytes(parent);
  ASSERT_EQ(read(pipe_ends[0], from_child.data(), from_child.size()),
            static_cast<ssize_t>(from_child.size()));
  int status = 0;
  waitpid(child, &status, 0);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  EXPECT_NE(parent, from_child);
}

}  // namespace
}  // namespace velloran::crypto
