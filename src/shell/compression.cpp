/*
 * Compresses a byte span with Brotli in one call, into a buffer sized for the worst case and then
 * trimmed to the real result. An empty vector means the encoder failed.
 */
#include <brotli/encode.h>

#include "shell/assets.h"

namespace velloran::shell {

std::vector<std::uint8_t> compress_brotli(std::span<const std::uint8_t> bytes, int quality) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  std::size_t size = out.size();
  if (BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(),
                            &size, out.data()) == BROTLI_FALSE) {
    return {};
  }
  out.resize(size);
  return out;
}

}  // namespace velloran::shell
