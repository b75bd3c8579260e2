#include "text/large_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace velloran::text {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
// What the allocator and the string add to a capacity: the terminator, and
// the allocator's bookkeeping ahead of the text in a block of its own. The
// system places a block of whole large pages on a large-page boundary, so
// that every large page of it but the first, whose first small page the
// bookkeeping has mapped in already, can be backed whole.
constexpr std::size_t kBlockOverhead = 33;

}  // namespace

void reserve_large(std::string& text, std::size_t capacity) {
  if (capacity < kLargePage) {
    text.reserve(capacity);
    return;
  }
  const std::size_t block = (capacity + kBlockOverhead + kLargePage - 1) / kLargePage * kLargePage;
  text.reserve(block - kBlockOverhead);
  // From the first page boundary in the text: the page before it holds the
  // allocator's bookkeeping, already mapped in as a small page.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t into_page = reinterpret_cast<std::uintptr_t>(text.data()) % page;
  char* const start = text.data() + (into_page == 0 ? 0 : page - into_page);
  const auto length = static_cast<std::size_t>(text.data() + text.capacity() - start);
  // Advice only: where the system has no large pages to give, nothing changes.
  (void)::madvise(start, length, MADV_HUGEPAGE);
}

}  // namespace velloran::text
