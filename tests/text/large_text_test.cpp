/*
 * Checks that reserve_large leaves a string empty but with at least the capacity asked for. Each
 * reserved range is then filled through resize_and_overwrite and read back, so the whole room must
 * be writable.
 */
#include "text/large_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace velloran::text {
namespace {

TEST(LargeText, ReservesAtLeastTheRoomAskedForAndLeavesTheTextEmpty) {
  // 2 << 20 is 2,097,152 bytes, so the sizes cover empty, tiny, just under, at and over this mark,
  // and a size of several marks.
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, kLargePage - 34, kLargePage - 33,
                                     kLargePage - 1, kLargePage, kLargePage + 1, 5 * kLargePage + 7}) {
    SCOPED_TRACE(capacity);
    std::string text;
    reserve_large(text, capacity);
    EXPECT_TRUE(text.empty());
    ASSERT_GE(text.capacity(), capacity);
    // Every byte of the room can be written, the last one included.
    text.resize_and_overwrite(capacity, [](char* p, std::size_t n) {
      // One write per 4096 bytes plus the last byte touches every page of the reserved room. With
      // capacity 1, p[0] gets 'x' and then 'y'.
      for (std::size_t i = 0; i < n; i += 4096) p[i] = 'x';
      if (n > 0) p[n - 1] = 'y';
      return n;
    });
    EXPECT_EQ(text.size(), capacity);
    if (capacity > 0) {
      EXPECT_EQ(text.back(), 'y');
    }
  }
}

}  // namespace
}  // namespace velloran::text
