#include "crypto/password_generator.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

namespace velloran::crypto {
namespace {

constexpr std::string_view kLettersAndDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kSymbols = "!@#$%^&*()_+-=[]{}|;:,.<>?";

TEST(GeneratePassword, GivesExactlyTheAskedLength) {
  for (const std::uint64_t length :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{16}, std::uint64_t{1000}, kMaxPasswordLength}) {
    for (const bool symbols : {false, true}) {
      EXPECT_EQ(generate_password(length, symbols).size(), length) << length << " " << symbols;
    }
  }
}

// A sample this long misses a given character with chance below 1e-70, so a
// set that is too small, too large or shifted by one shows up.
TEST(GeneratePassword, DrawsFromExactlyTheRightCharacters) {
  struct Case {
    bool include_symbols;
    std::string expected;
  };
  const Case cases[] = {{false, std::string(kLettersAndDigits)},
                        {true, std::string(kLettersAndDigits) + std::string(kSymbols)}};
  for (const auto& c : cases) {
    std::set<char> drawn;
    for (int i = 0; i < 4; ++i) {
      for (const char ch : generate_password(kMaxPasswordLength, c.include_symbols)) drawn.insert(ch);
    }
    EXPECT_EQ(drawn, std::set<char>(c.expected.begin(), c.expected.end())) << c.include_symbols;
  }
}

std::vector<std::uint64_t> g_script;
std::size_t g_drawn = 0;
std::uint64_t scripted_draw() { return g_script.at(g_drawn++); }

// The zone is (n << countl_zero(n)) - 1: a draw whose low product half is
// one above it is drawn again, one whose low half is inside it is kept.
TEST(UniformIndex, RejectsExactlyTheDrawsAboveTheZone) {
  struct Case {
    std::uint64_t n;
    std::vector<std::uint64_t> draws;
    std::uint64_t index;
    std::size_t draws_used;
  };
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  const Case cases[] = {
      {62, {0}, 0, 1},
      {62, {kAll, (1ull << 63) + (1ull << 58), (1ull << 63) + (1ull << 58) - 1}, 31, 3},
      {88, {kAll, (1ull << 61) + (1ull << 57), (1ull << 61) + (1ull << 57) - 1}, 11, 3},
  };
  for (const auto& c : cases) {
    g_script = c.draws;
    g_drawn = 0;
    EXPECT_EQ(detail::uniform_index(c.n, scripted_draw), c.index) << c.n;
    EXPECT_EQ(g_drawn, c.draws_used) << c.n;
  }
}

}  // namespace
}  // namespace velloran::crypto
