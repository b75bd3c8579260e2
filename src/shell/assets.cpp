// Request paths reach the table through one fixed sequence: drop one trailing
// "/", percent-decode, default the empty path to the page, then try the path,
// the path with ".html", the path as a folder with its "index.html", and
// finally the page itself. Every candidate becomes a key the same way, so
// "\" or doubled "/" in a request still find their file, and a name that
// matches nothing is answered with the page rather than an error.

#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "text/hex.h"
#include "text/utf8.h"

namespace velloran::shell {

namespace {

// Size of both the output chunk each decoder call may fill and the largest input slice handed to
// the decoder at once.
constexpr std::size_t kDecoderBufferSize = 4096;

// Orders keys by plain byte comparison, the same order the lookup in get searches with, so sorting
// and lookup must stay in step.
bool entry_key_less(const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; }

}  // namespace

AssetTable::AssetTable(std::vector<AssetEntry> entries) : entries_(std::move(entries)) {
  // Sorting here is what lets get binary-search; with duplicate keys, get answers with whichever
  // equal entry the sort places first.
  std::ranges::sort(entries_, entry_key_less);
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  // Binary search on the key projection stops at the first key not less than the request, so the
  // equality test below is what rejects a near miss.
  auto it = std::ranges::lower_bound(entries_, key, {}, &AssetEntry::key);
  if (it == entries_.end() || it->key != key) {
    return std::nullopt;
  }
  // Decompresses on every call, so an entry that fails to decode is reported the same way as a
  // missing key.
  return decompress_brotli(it->compressed);
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) {
    // The views point at the entries' own key storage and come out in sorted order.
    keys.push_back(entry.key);
  }
  return keys;
}

std::string form_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // Using <= also visits the text after the last separator: "a/" gets a second pass with an empty
  // segment. Example: "a//b\\./c" yields "/a/b/c".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  // A path with no kept segment, such as "" or "./", maps to "/".
  return key.empty() ? std::string("/") : key;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test i + 2 < size requires both digits to exist, so a trailing "%4" is copied as text.
    // Example: "%2F" gives the byte '/' and skips two characters, while "%zG" keeps its "%".
    const int high = text[i] == '%' && i + 2 < text.size() ? text::hex_value(text[i + 1]) : -1;
    const int low = high >= 0 ? text::hex_value(text[i + 2]) : -1;
    if (low >= 0) {
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  // Decoded bytes can form invalid UTF-8, so the lossy pass comes last.
  return text::utf8_lossy(bytes);
}

std::expected<Asset, std::string> resolve_asset(const AssetTable& table, std::string_view path) {
  // Only one "/" is removed, and before decoding, so an encoded "%2F" at the end survives; "/"
  // alone becomes empty and is served as the page.
  if (path.ends_with('/')) {
    path.remove_suffix(1);
  }
  std::string requested = percent_decode_lossy(path);
  if (requested.empty()) {
    requested = "index.html";
  } else if (requested.front() == '/') {
    requested.erase(0, 1);
  }

  // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html", then "/index.html".
  const std::array<std::string, 4> candidates{requested, requested + ".html", requested + "/index.html",
                                              "index.html"};
  for (const auto& candidate : candidates) {
    auto bytes = table.get(form_key(candidate));
    if (!bytes) {
      continue;
    }
    // The last candidate always ends in ".html", so the fallback page is also passed through
    // utf8_lossy.
    if (candidate.ends_with(".html")) {
      std::string text =
          text::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      bytes->assign(text.begin(), text.end());
    }
    // The type is judged from the requested name, not the candidate that matched, together with
    // the served bytes.
    std::string mime_type = content_type_for(requested, *bytes);
    return Asset{std::move(*bytes), std::move(mime_type)};
  }
  // Reached only when not even the page is present or decodes.
  return std::unexpected("asset not found: " + requested);
}

std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) {
    return std::nullopt;
  }

  std::vector<std::uint8_t> result;
  result.reserve(compressed.size());
  std::array<std::uint8_t, kDecoderBufferSize> output{};
  std::size_t offset = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = compressed.data();

  for (;;) {
    // A new slice is handed over only once the decoder has taken all of the last one: 10000 bytes
    // go as 4096, 4096 and 1808.
    if (available_in == 0 && offset < compressed.size()) {
      available_in = std::min(kDecoderBufferSize, compressed.size() - offset);
      next_in = compressed.data() + offset;
      offset += available_in;
    }
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    BrotliDecoderResult status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                               &available_out, &next_out, nullptr);
    // The decoder moves next_out past what it wrote, so the output of every call, the final one
    // included, is kept before the status is checked.
    result.insert(result.end(), output.data(), next_out);
    switch (status) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return result;
      // Unread input stays in available_in and next_in, so the next pass only starts a fresh
      // output buffer.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder asks for more input after every slice has been handed over, which means the
        // stream is truncated.
        if (offset >= compressed.size()) {
          return std::nullopt;  // the stream ends early
        }
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace velloran::shell
