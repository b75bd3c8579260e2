#include "shell/download_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velloran::shell {
namespace {

TEST(DownloadName, KeepsOnlyTheLastPathComponent) {
  struct Case {
    std::string_view suggested;
    std::string_view name;
  };
  const Case cases[] = {
      {"report.pdf", "report.pdf"}, {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},    {"..\\..\\Windows\\win.ini", "win.ini"},
      {"a/b\\c.txt", "c.txt"},      {"with space (1).tar.gz", "with space (1).tar.gz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_file_name(c.suggested), c.name) << "suggested \"" << c.suggested << "\"";
  }
}

// A line break in a name once made the window show the document instead of
// saving it; every document the page hands over must land somewhere.
TEST(DownloadName, ReplacesControlCharactersAndFallsBackWhenNothingIsLeft) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view suggested;
    std::string_view name;
  };
  const Case cases[] = {
      {"two\nlines.txt", "two_lines.txt"},
      {"cr\rname.txt", "cr_name.txt"},
      {"invoice\n.pdf", "invoice_.pdf"},
      {"\r\n", "__"},
      {"nul\0x\x01\x1f\x7f.txt"sv, "nul_x___.txt"},
      // C1 controls are two bytes in UTF-8 and become one mark; other
      // characters stay whole.
      {"next\u0085line \u00e9\u20ac.txt", "next_line \u00e9\u20ac.txt"},
      {"tab\there/../x\ty", "x_y"},
      {"", kFallbackDownloadName},
      {".", kFallbackDownloadName},
      {"..", kFallbackDownloadName},
      {"folder/", kFallbackDownloadName},
      {"x/..", kFallbackDownloadName},
      {"x\\.", kFallbackDownloadName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_file_name(c.suggested), c.name) << ::testing::PrintToString(std::string(c.suggested));
  }
}

TEST(DownloadName, NumbersTheNameUntilItIsFreeWithoutTouchingTheExtension) {
  const std::filesystem::path folder = "/home/u/Downloads";
  struct Case {
    std::string_view name;
    std::set<std::string> taken;
    std::string_view chosen;
  };
  const Case cases[] = {
      {"report.pdf", {}, "report.pdf"},
      {"report.pdf", {"report.pdf"}, "report (1).pdf"},
      {"report.pdf", {"report.pdf", "report (1).pdf", "report (2).pdf"}, "report (3).pdf"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {"README", {"README"}, "README (1)"},
      {".bashrc", {".bashrc"}, ".bashrc (1)"},
  };
  for (const auto& c : cases) {
    const auto path = unique_download_path(folder, c.name, [&](const std::filesystem::path& p) {
      EXPECT_EQ(p.parent_path(), folder);
      return c.taken.contains(p.filename().string()) ? PathState::Taken : PathState::Free;
    });
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(*path, folder / std::string(c.chosen)) << c.name;
  }
}

// Whole sequences only: every lead byte is followed by all its continuation
// bytes.
bool whole_utf8_sequences(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The file system refuses names over 255 bytes; before, that refusal counted
// as "taken" and the numbering never ended.
PathState like_the_file_system(const std::filesystem::path& p, const std::set<std::string>& taken) {
  const std::string name = p.filename().string();
  if (name.size() > kMaxNameBytes) return PathState::Unusable;
  return taken.contains(name) ? PathState::Taken : PathState::Free;
}

TEST(DownloadName, ShortensLongNamesToTheFileSystemLimitKeepingTheExtension) {
  const std::filesystem::path folder = "/home/u/Downloads";
  const std::string umlauts = repeat("\u00dc", 130);  // 260 bytes
  struct Case {
    std::string name;
    std::set<std::string> taken;
    std::string chosen;
  };
  const Case cases[] = {
      // 255 bytes exactly stay as they are.
      {repeat("a", 251) + ".pdf", {}, repeat("a", 251) + ".pdf"},
      {repeat("a", 300), {}, repeat("a", 255)},
      {repeat("a", 296) + ".pdf", {}, repeat("a", 251) + ".pdf"},
      // Two-byte characters are never split: 125 of them fill 250 bytes.
      {umlauts + ".pdf", {}, repeat("\u00dc", 125) + ".pdf"},
      {umlauts + ".pdf", {repeat("\u00dc", 125) + ".pdf"}, repeat("\u00dc", 123) + " (1).pdf"},
      // A three-byte character at the cut goes whole.
      {"a" + repeat("\u20ac", 100) + ".txt", {}, "a" + repeat("\u20ac", 83) + ".txt"},
      // An "extension" that leaves no room for a name is part of the name.
      {"x." + repeat("e", 300), {}, "x." + repeat("e", 253)},
  };
  for (const auto& c : cases) {
    const auto path = unique_download_path(
        folder, c.name, [&](const std::filesystem::path& p) { return like_the_file_system(p, c.taken); });
    ASSERT_TRUE(path) << c.name;
    const std::string chosen = path->filename().string();
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_LE(chosen.size(), kMaxNameBytes);
    EXPECT_TRUE(whole_utf8_sequences(chosen)) << chosen;
  }
}

TEST(DownloadName, GivesUpInsteadOfSearchingForEver) {
  const std::filesystem::path folder = "/home/u/Downloads";
  std::size_t asked = 0;
  // A folder where every name is taken.
  const auto full = unique_download_path(folder, "report.pdf", [&](const std::filesystem::path&) {
    ++asked;
    return PathState::Taken;
  });
  EXPECT_FALSE(full);
  EXPECT_EQ(asked, kMaxNumberedNames + 1);

  // A folder that cannot be entered answers neither "free" nor "taken".
  asked = 0;
  const auto closed = unique_download_path(folder, "report.pdf", [&](const std::filesystem::path&) {
    ++asked;
    return PathState::Unusable;
  });
  EXPECT_FALSE(closed);
  EXPECT_EQ(asked, 1U);
}

}  // namespace
}  // namespace velloran::shell
