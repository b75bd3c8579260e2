#pragma once

// The embedded web interface: every file of the built page, Brotli-compressed
// and keyed by its path, and the resolver that turns a request path of the
// page's origin into the bytes and content type to answer with. Nothing here
// touches GTK, so the resolver can be checked with a table built in a test.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::shell {

// One file as stored: its key ("/index.html", "/assets/...") and its
// Brotli-compressed bytes. Both views point into storage that outlives the
// table (static arrays of the executable, or a test's own buffers).
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// An exact-key map fixed when it is built; lookups decompress anew each time
// and keep no decompressed copy.
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::vector<AssetEntry> entries);

  // The decompressed bytes of `key`, or nothing when the key is absent or its
  // bytes do not decompress.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  [[nodiscard]] std::vector<std::string_view> keys() const;

 private:
  std::vector<AssetEntry> entries_;  // sorted by key
};

// An asset as served: its uncompressed bytes and a MIME type.
struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string mime_type;
};

// Turns any path into a table key: a leading "/", segments split at "/" and
// "\", empty and "." segments dropped, ".." kept as it is.
[[nodiscard]] std::string form_key(std::string_view path);

// Percent-decodes `text`; byte sequences that are not valid UTF-8 become
// U+FFFD. A "%" not followed by two hex digits stays as it is.
[[nodiscard]] std::string percent_decode_lossy(std::string_view text);

// Answers one request path of the page's origin; the error is
// "asset not found: " followed by the path.
[[nodiscard]] std::expected<Asset, std::string> resolve_asset(const AssetTable& table, std::string_view path);

// The content type of `bytes` served for `path`: by signature first (unless
// the path names an SVG image), else by the path's extension.
[[nodiscard]] std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

// Brotli stream decoding with fixed 4 KiB buffers; nothing on any error.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decompress_brotli(
    std::span<const std::uint8_t> compressed);

// Brotli compression at `quality` (0 to 11), for the build-time embedding
// tool and for tests that build their own tables.
[[nodiscard]] std::vector<std::uint8_t> compress_brotli(std::span<const std::uint8_t> bytes,
                                                        int quality = 11);

}  // namespace velloran::shell
