/*
 * Tests the file-identity helpers. file_identity gives a comparable identity for whatever a path
 * leads to. names_file checks whether a path still leads to an already open descriptor without
 * following links. link_chain lists each name met while following symbolic links, up to
 * kMaxLinkHops. Each test builds its files and links in a fresh TempFolder.
 */
#include "app/file_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace velloran::app {
namespace {

namespace fs = std::filesystem;
using ::velloran::testing::TempFolder;

TEST(FileIdentity, AgreesForEveryNameOfOneFileOnly) {
  TempFolder folder;
  const fs::path root = folder.path();
  fs::create_directory(root / "sub");
  std::ofstream(root / "file") << "a";
  std::ofstream(root / "other") << "a";
  fs::create_symlink("file", root / "link");
  fs::create_symlink("link", root / "link to link");
  fs::create_hard_link(root / "file", root / "hard");
  // This is the identity of the target that every other name is compared with.
  const auto file = file_identity((root / "file").string());
  ASSERT_TRUE(file.has_value());

  struct Case {
    fs::path name;
    bool same;
  };
  // Links, chains of links, hard links and paths through ".." all match. Another file with the
  // same contents, or a directory, does not.
  const Case cases[] = {
      {root / "link", true},   {root / "link to link", true},
      {root / "hard", true},   {root / "sub" / ".." / "file", true},
      {root / "other", false}, {root / "sub", false},
  };
  for (const auto& c : cases) {
    const auto identity = file_identity(c.name.string());
    ASSERT_TRUE(identity.has_value()) << c.name;
    EXPECT_EQ(*identity == *file, c.same) << c.name;
  }
  fs::create_symlink("nowhere", root / "dangling");
  for (const std::string& none :
       {(root / "missing").string(), (root / "dangling").string(), (root / "file").string() + '\0' + "x"}) {
    EXPECT_FALSE(file_identity(none).has_value()) << none;
  }
}

TEST(FileIdentity, NamesFileOnlyWhileTheNameLeadsToTheOpenFile) {
  TempFolder folder;
  const std::string path = folder.file("file").string();
  std::ofstream(path) << "a";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(names_file(path, fd));
  fs::create_symlink(path, folder.file("link"));
  EXPECT_FALSE(names_file(folder.file("link").string(), fd)) << "the link itself is another file";
  std::ofstream(folder.file("new")) << "b";
  // After the rename the path leads to a new file while fd still holds the old one, so the name no
  // longer matches.
  fs::rename(folder.file("new"), path);
  EXPECT_FALSE(names_file(path, fd));
  ::close(fd);
}

TEST(LinkChain, FollowsEachLinkFromItsOwnFolderUpToTheKernelsBound) {
  TempFolder folder;
  const fs::path root = folder.path();
  fs::create_directories(root / "a" / "b");
  fs::create_symlink("b/next", root / "a" / "first");
  fs::create_symlink("../../end", root / "a" / "b" / "next");
  fs::create_symlink("loop", root / "loop");
  // A chain of exactly the bound, and one link more.
  for (int i = 0; i < kMaxLinkHops + 1; ++i) {
    fs::create_symlink("hop" + std::to_string(i + 1), root / ("hop" + std::to_string(i)));
  }

  const auto chain = link_chain(root / "a" / "first");
  ASSERT_TRUE(chain.has_value());
  // Each target is joined to its link's own folder as written, without normalising: "b/next" under
  // a, then "../../end" under a/b.
  EXPECT_EQ(*chain, (std::vector<fs::path>{root / "a" / "first", root / "a" / "b/next",
                                           root / "a" / "b" / "../../end"}));
  // A name that is not a link gives a chain of just itself, even though the file does not exist.
  EXPECT_EQ(link_chain(root / "plain").value(), std::vector<fs::path>{root / "plain"});
  EXPECT_EQ(link_chain(root / "loop").error(), ELOOP);

  const auto longest = link_chain(root / "hop1");
  ASSERT_TRUE(longest.has_value());
  // The chain holds the starting name plus one entry per link followed: kMaxLinkHops + 1 names in
  // all.
  EXPECT_EQ(longest->size(), static_cast<std::size_t>(kMaxLinkHops + 1));
  EXPECT_EQ(longest->back(), root / ("hop" + std::to_string(kMaxLinkHops + 1)));
  // One hop past the bound is reported as ELOOP, the same as a self-loop.
  EXPECT_EQ(link_chain(root / "hop0").error(), ELOOP);
}

}  // namespace
}  // namespace velloran::app
