#include "shell/download_name.h"

#include <gtest/gtest.h>

#include <set>

namespace velloran::shell {
namespace {

TEST(DownloadName, KeepsOnlyTheLastPathComponent) {
  struct Case {
    std::string_view suggested;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"report.pdf", "report.pdf"}, {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},    {"..\\..\\Windows\\win.ini", "win.ini"},
      {"a/b\\c.txt", "c.txt"},      {"with space (1).tar.gz", "with space (1).tar.gz"},
      {"", std::nullopt},           {".", std::nullopt},
      {"..", std::nullopt},         {"folder/", std::nullopt},
      {"x/..", std::nullopt},       {"x\\.", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_file_name(c.suggested), c.name) << "suggested \"" << c.suggested << "\"";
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
      return c.taken.contains(p.filename().string());
    });
    EXPECT_EQ(path, folder / std::string(c.chosen)) << c.name;
  }
}

}  // namespace
}  // namespace velloran::shell
