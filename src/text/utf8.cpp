/*
 * Copies bytes into a new string, passing ASCII runs and well-formed sequences through unchanged
 * and writing one replacement character per ill-formed sequence.
 */
#include "text/utf8.h"

namespace velloran::text {

std::string utf8_lossy(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Pages are mostly ASCII: copy plain runs whole.
    std::size_t plain_end = i;
    while (plain_end < bytes.size() && data[plain_end] < 0x80) ++plain_end;
    out.append(bytes.substr(i, plain_end - i));
    i = plain_end;
    if (i == bytes.size()) break;
    // Taken is at least 1, so the loop always moves on: for E2 28, one byte is replaced and 28 is
    // copied next as ASCII.
    const Utf8Sequence sequence = read_utf8_sequence(data + i, bytes.size() - i);
    if (sequence.well_formed()) {
      out.append(bytes.substr(i, sequence.length));
    } else {
      out.append(kReplacement);
    }
    i += sequence.taken;
  }
  return out;
}

}  // namespace velloran::text
