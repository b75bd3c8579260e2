/*
 * Tests serving the built web interface from a table of Brotli-compressed entries. A fixture
 * compresses known texts under keys and builds an AssetTable over them. resolve_asset maps a
 * request path to decompressed bytes and a MIME type and falls back to the "/index.html" page for
 * anything unknown, while AssetTable::get matches exact keys only. Further tests pin down the
 * helpers this relies on: form_key path normalizing, percent_decode_lossy, content_type_for and
 * the compress_brotli and decompress_brotli pair.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velloran::shell {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

constexpr std::string_view kPage = "<!doctype html>\n<html><head><title>page</title></head></html>\n";
constexpr std::string_view kFolderPage = "<!DOCTYPE html><html>docs</html>";
constexpr std::string_view kScript = "import{a as b}from'./x';console.log(b);\n";
constexpr std::string_view kStyle = "body{margin:0}\n";
constexpr std::string_view kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR";
constexpr std::string_view kSvg = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>";

// A table shaped like the built web interface, compressed the way the build
// compresses it. The compressed buffers live as long as the fixture.
class AssetTableFixture : public ::testing::Test {
 protected:
  // Compresses at once, so the table holds Brotli data as the build would produce it.
  void add(std::string key, std::string_view content) {
    keys_.push_back(std::move(key));
    compressed_.push_back(compress_brotli(bytes_of(content)));
  }

  // Stores the bytes untouched, for entries that are meant not to decompress.
  void add_raw(std::string key, std::vector<std::uint8_t> bytes) {
    keys_.push_back(std::move(key));
    compressed_.push_back(std::move(bytes));
  }

  // Pairs keys and buffers by index, which holds because add and add_raw each push exactly one of
  // each.
  AssetTable table() const {
    std::vector<AssetEntry> entries;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      entries.push_back({keys_[i], compressed_[i]});
    }
    return AssetTable(std::move(entries));
  }

  // Seven entries, matching the keys().size() check below; "/docs/index.html" is the only folder
  // page.
  void add_interface() {
    add("/index.html", kPage);
    add("/assets/index-abc123.js", kScript);
    add("/assets/index-def456.css", kStyle);
    add("/logo.png", kPng);
    add("/logo-bg.png", kPng);
    add("/template.svg", kSvg);
    add("/docs/index.html", kFolderPage);
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> compressed_;
};

TEST_F(AssetTableFixture, ResolvesRequestPathsToTheirEntriesAndTypes) {
  add_interface();
  const AssetTable assets = table();
  struct Case {
    std::string_view path;
    std::string_view content;
    std::string_view mime_type;
  };
  // Empty and "/" both mean the page. Trailing, doubled and backslash separators, "." segments and
  // percent-encoded dots in either case are normalized before lookup. Unknown paths, including a
  // hashed script name that is absent from the table, get the page.
  const Case cases[] = {
      {"/", kPage, "text/html"},
      {"", kPage, "text/html"},
      {"/index.html", kPage, "text/html"},
      {"/index", kPage, "text/html"},
      {"/assets/index-abc123.js", kScript, "text/javascript"},
      {"/assets/index-abc123.js/", kScript, "text/javascript"},
      {"/assets/index-def456.css", kStyle, "text/css"},
      {"/assets//index-def456.css", kStyle, "text/css"},
      {"/assets\\index-def456.css", kStyle, "text/css"},
      {"/./assets/./index-def456.css", kStyle, "text/css"},
      {"/logo.png", kPng, "image/png"},
      {"/logo%2Epng", kPng, "image/png"},
      {"/logo%2epng", kPng, "image/png"},
      {"/logo-bg.png", kPng, "image/png"},
      // An SVG image is typed by its name although its bytes read as XML.
      {"/template.svg", kSvg, "image/svg+xml"},
      // A folder's own page, by the "/index.html" candidate.
      {"/docs", kFolderPage, "text/html"},
      {"/docs/", kFolderPage, "text/html"},
      // Anything unknown is answered with the page, typed from its bytes.
      {"/assets/index-000000.js", kPage, "text/html"},
      {"/settings", kPage, "text/html"},
      {"/no/such/file.css", kPage, "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("path \"") + std::string(c.path) + "\"");
    auto asset = resolve_asset(assets, c.path);
    ASSERT_TRUE(asset.has_value()) << asset.error();
    EXPECT_EQ(text_of(asset->bytes), c.content);
    EXPECT_EQ(asset->mime_type, c.mime_type);
  }
}

TEST_F(AssetTableFixture, FailsWithTheRequestedPathWhenThePageItselfIsMissing) {
  add("/assets/index-abc123.js", kScript);
  const AssetTable assets = table();
  struct Case {
    std::string_view path;
    std::string_view error;
  };
  // Once even the page fallback fails, the error names the key formed from the request, without
  // its leading slash and after percent decoding, so "%2F" appears as a real slash.
  const Case cases[] = {
      {"/missing.js", "asset not found: missing.js"},
      {"/", "asset not found: index.html"},
      {"", "asset not found: index.html"},
      {"/a%2Fb/", "asset not found: a/b"},
  };
  for (const auto& c : cases) {
    auto asset = resolve_asset(assets, c.path);
    ASSERT_FALSE(asset.has_value()) << c.path;
    EXPECT_EQ(asset.error(), c.error);
  }
}

TEST_F(AssetTableFixture, TreatsAnEntryThatDoesNotDecompressAsMissing) {
  add("/index.html", kPage);
  // Halving the compressed stream of a 10004-byte input cuts it mid-way; together with the plain
  // text below, this gives two keys that exist but fail to decompress.
  auto broken = compress_brotli(bytes_of(std::string(10000, 'x') + "tail"));
  broken.resize(broken.size() / 2);
  add_raw("/logo.png", broken);
  add_raw("/garbage.js", bytes_of("this is not a brotli stream at all"));
  const AssetTable assets = table();

  // get reports a failed decompression as absent, and resolve_asset then treats the path like any
  // unknown one and serves the page.
  EXPECT_FALSE(assets.get("/logo.png").has_value());
  EXPECT_FALSE(assets.get("/garbage.js").has_value());
  for (std::string_view path : {"/logo.png", "/garbage.js"}) {
    auto asset = resolve_asset(assets, path);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(text_of(asset->bytes), kPage);
    EXPECT_EQ(asset->mime_type, "text/html");
  }
}

TEST_F(AssetTableFixture, ServesPageBytesAsUtf8WithInvalidSequencesReplaced) {
  // The stray byte comes back as the UTF-8 replacement character, while the valid two-byte
  // sequence is kept.
  add("/index.html", "<html>caf\xC3\xA9 \xFF</html>");
  auto asset = resolve_asset(table(), "/");
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(text_of(asset->bytes), "<html>caf\xC3\xA9 \xEF\xBF\xBD</html>");
}

TEST_F(AssetTableFixture, LooksUpExactKeysOnly) {
  add_interface();
  const AssetTable assets = table();
  // get does no normalizing: a missing leading slash, a different case or a trailing slash all
  // miss.
  EXPECT_TRUE(assets.get("/logo.png").has_value());
  EXPECT_FALSE(assets.get("logo.png").has_value());
  EXPECT_FALSE(assets.get("/LOGO.png").has_value());
  EXPECT_FALSE(assets.get("/logo.png/").has_value());
  EXPECT_EQ(assets.keys().size(), 7u);
}

TEST(AssetKey, IsFormedFromAnyPathTheSameWay) {
  struct Case {
    std::string_view path;
    std::string_view key;
  };
  // form_key always yields a leading slash, merges runs of slashes and backslashes, and drops "."
  // segments and trailing separators, but keeps ".." segments as they stand; empty or
  // all-separator input becomes "/".
  const Case cases[] = {
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets//a.css", "/assets/a.css"},
      {"assets\\a.css", "/assets/a.css"},
      {"./a/./b/", "/a/b"},
      {"../a", "/../a"},
      {"a/../b", "/a/../b"},
      {"", "/"},
      {"/", "/"},
      {"//\\", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(form_key(c.path), c.key) << "path \"" << c.path << "\"";
  }
}

TEST(PercentDecoding, ReplacesInvalidUtf8AndKeepsStrayPercentSigns) {
  struct Case {
    std::string_view text;
    std::string_view decoded;
  };
  // Only a percent sign followed by two hex digits is decoded; anything else stays literal.
  // Decoded bytes that are not well-formed UTF-8 become replacement characters: a truncated
  // sequence yields one, while each byte of a surrogate or overlong form yields its own.
  const Case cases[] = {
      {"%2E", "."},
      {"%2e%2F", "./"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%", "%zz%"},
      {"%C3%A9", "\xC3\xA9"},
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
      // A sequence broken off early is replaced once.
      {"%E2%82x", "\xEF\xBF\xBDx"},
      // An encoded surrogate is three ill-formed bytes.
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Overlong form of "/".
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode_lossy(c.text), c.decoded) << "text \"" << c.text << "\"";
  }
}

TEST(ContentType, ComesFromTheBytesFirstThenFromTheExtension) {
  struct Case {
    std::string_view path;
    std::string_view bytes;
    std::string_view mime_type;
  };
  // Recognized bytes win over the extension: PNG bytes named .js are image/png, and HTML-looking
  // text named .txt is text/html, though an "<abbr>" tag is not taken as HTML. A .svg name still
  // beats the bytes. Unknown extensions and names without a dot default to text/html.
  const Case cases[] = {
      {"a.css", "body{}", "text/css"},
      {"a.styl", "body", "text/css"},
      {"a.js", "let a", "text/javascript"},
      {"a.mjs", "let a", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.txt", "hello", "text/plain"},
      {"a.ico", "....", "image/vnd.microsoft.icon"},
      {"a.bin", "....", "application/octet-stream"},
      {"a.unknown", "....", "text/html"},
      {"no-dot", "....", "text/html"},
      {"a.txt", "  \n<!DOCTYPE html><p>", "text/html"},
      {"a.txt", "<p>x</p>", "text/html"},
      {"a.txt", "<abbr>x</abbr>", "text/plain"},
      {"a.js", kPng, "image/png"},
      {"a.svg", kPng, "image/svg+xml"},
      {"f.woff2", "wOF2....", "font/woff2"},
      {"d.pdf", "%PDF-1.7", "application/pdf"},
      {"p.jpg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
  };
  for (const auto& c : cases) {
    const auto bytes = bytes_of(c.bytes);
    EXPECT_EQ(content_type_for(c.path, bytes), c.mime_type) << "path \"" << c.path << "\"";
  }
}

TEST(Brotli, RoundTripsContentAcrossManyDecoderBuffers) {
  std::string large;
  for (int i = 0; i < 50000; ++i) {
    large += std::to_string(i * 7919 % 100003);
    large += ',';
  }
  // Covers empty input, one byte and a large text; even empty input gives a non-empty stream, and
  // decoding the same stream twice must give equal results.
  for (const std::string& content : {std::string(), std::string("x"), large}) {
    const auto compressed = compress_brotli(bytes_of(content));
    ASSERT_FALSE(compressed.empty());
    auto first = decompress_brotli(compressed);
    auto second = decompress_brotli(compressed);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(text_of(*first), content);
    EXPECT_EQ(first, second);
  }
}

}  // namespace
}  // namespace velloran::shell
