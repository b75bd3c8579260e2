#pragma once

#include <cstddef>

// Byte scans over string contents. The writer and the reader spend nearly all
// their time inside long clean runs (a document's Base64 text), so the runs
// are found many bytes at a time (AVX2 where the processor has it, SSE2 or
// eight-byte words otherwise) and copied in bulk.
namespace velloran::records::detail {

// How much of a long run is scanned before it is copied: small enough that
// the copy reads from cache rather than from memory a second time.
inline constexpr std::size_t kScanPiece = 64 * 1024;

// The first byte in [p, end) that a JSON string writer must escape: '"',
// '\\' or a control character below U+0020; `end` when there is none.
[[nodiscard]] const char* find_escape_needed(const char* p, const char* end);

// The first byte that a JSON string reader must look at: as above, or any
// byte of a multi-byte UTF-8 sequence (checked for validity by the caller).
[[nodiscard]] const char* find_string_special(const char* p, const char* end);

}  // namespace velloran::records::detail
