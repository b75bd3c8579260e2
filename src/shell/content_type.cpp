// Content types: a file's own bytes speak first (so a page served for an
// unknown script name is still typed as a page), its extension second. SVG
// images skip the signature check, since they look like XML documents.

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "shell/assets.h"

namespace velloran::shell {

namespace {

// One magic-number rule: `mime_type` applies when `bytes` appear exactly `offset` bytes into the
// data.
struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view mime_type;
};

using namespace std::string_view_literals;

// Tried in order and the first match wins, so a signature that begins with a shorter one must be
// listed before it. The sv literals keep embedded NUL bytes that a plain char pointer would cut
// short. The wasm entry is split because a hex escape takes every following hex digit, and "a" is
// one.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{8, "WEBP"sv, "image/webp"sv},
    Signature{8, "WAVE"sv, "audio/wav"sv},
    Signature{8, "AVI "sv, "video/x-msvideo"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"sv},
    Signature{0, "II*\x00"sv, "image/tiff"sv},
    Signature{0, "MM\x00*"sv, "image/tiff"sv},
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0, "PK\x03\x04"sv, "application/zip"sv},
    Signature{0, "\x1F\x8B"sv, "application/gzip"sv},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"sv},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"sv},
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "OTTO"sv, "font/otf"sv},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"sv},
    Signature{0, "ID3"sv, "audio/mpeg"sv},
    Signature{0, "OggS"sv, "audio/ogg"sv},
    Signature{0, "fLaC"sv, "audio/flac"sv},
    Signature{4, "ftyp"sv, "video/mp4"sv},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"sv},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"sv},
    Signature{0, "<?xml"sv, "text/xml"sv},
};

// Tags that mark a document as HTML when they open it (after white space),
// matched without regard to case and followed by a space or ">".
constexpr std::array kHtmlOpenings{
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv,  "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv,   "<DIV"sv, "<FONT"sv,
    "<TABLE"sv,         "<A"sv,    "<STYLE"sv, "<TITLE"sv,  "<B"sv,      "<BODY"sv, "<BR"sv,  "<P"sv,
};

// The size check makes a short text simply fail to match. Without it, substr would throw when
// `offset` lies past the end.
bool starts_with_at(std::string_view text, std::size_t offset, std::string_view prefix) {
  return text.size() >= offset + prefix.size() && text.substr(offset, prefix.size()) == prefix;
}

// Leading white space is skipped first; empty or all-white text is never HTML.
bool looks_like_html(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\n\r\f");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  if (text.starts_with("<!--")) return true;
  for (auto opening : kHtmlOpenings) {
    // At least one character must follow the tag, so a text that is exactly "<HTML" does not
    // match. The `<=` test also keeps `text[opening.size()]` in range.
    if (text.size() <= opening.size()) continue;
    // Only the page's character is upper-cased, since the table is already upper case. Example: "
    // <body>" matches "<BODY" followed by ">". "<Bold>" matches "<B", but "o" follows it, so that
    // opening does not count.
    const bool same = std::ranges::equal(text.substr(0, opening.size()), opening, [](char a, char b) {
      return std::toupper(static_cast<unsigned char>(a)) == b;
    });
    const char after = text[opening.size()];
    if (same && (after == ' ' || after == '>')) return true;
  }
  return false;
}

// Binary signatures are tried before the HTML test; nullopt means neither recognised the data.
std::optional<std::string_view> sniff(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const auto& signature : kSignatures) {
    if (starts_with_at(text, signature.offset, signature.bytes)) return signature.mime_type;
  }
  if (looks_like_html(text)) return "text/html"sv;
  return std::nullopt;
}

struct Extension {
  std::string_view name;
  std::string_view mime_type;
};

constexpr std::array kExtensions{
    Extension{"css"sv, "text/css"sv},
    Extension{"less"sv, "text/css"sv},
    Extension{"sass"sv, "text/css"sv},
    Extension{"styl"sv, "text/css"sv},
    Extension{"csv"sv, "text/csv"sv},
    Extension{"html"sv, "text/html"sv},
    Extension{"ico"sv, "image/vnd.microsoft.icon"sv},
    Extension{"js"sv, "text/javascript"sv},
    Extension{"mjs"sv, "text/javascript"sv},
    Extension{"json"sv, "application/json"sv},
    Extension{"jsonld"sv, "application/ld+json"sv},
    Extension{"mp4"sv, "video/mp4"sv},
    Extension{"rtf"sv, "application/rtf"sv},
    Extension{"svg"sv, "image/svg+xml"sv},
    Extension{"txt"sv, "text/plain"sv},
    Extension{"bin"sv, "application/octet-stream"sv},
};

}  // namespace

// The bytes decide first unless the path ends in ".svg" exactly. Example: "app.js" whose bytes
// open with "<!DOCTYPE html>" is served as text/html.
std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (!path.ends_with(".svg")) {
    if (auto sniffed = sniff(bytes); sniffed && *sniffed != "text/plain") {
      return std::string(*sniffed);
    }
  }
  // The text after the last dot is compared exactly and with case: "a.min.js" gives "js", but
  // "x.CSS" finds no entry.
  const std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = path.substr(dot + 1);
    for (const auto& entry : kExtensions) {
      if (entry.name == extension) return std::string(entry.mime_type);
    }
  }
  // Unknown, missing or unrecognised extensions all fall back to text/html.
  return "text/html";
}

}  // namespace velloran::shell
