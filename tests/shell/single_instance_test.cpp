#include "shell/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>

#include "support/temp_folder.h"

namespace velloran::shell {
namespace {

using Claim = InstanceLock::Claim;

bool readable_now(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1;
}

TEST(InstanceLock, TheLockFileSitsBesideTheDataFolder) {
  EXPECT_EQ(instance_lock_path("/home/u/.local/share/Velloran Vault"),
            "/home/u/.local/share/.Velloran Vault.lock");
  EXPECT_EQ(instance_lock_path("/data/./Velloran Vault/"), "/data/.Velloran Vault.lock");
}

TEST(InstanceLock, OneHolderPerFileAndTheHolderHearsOfLaterStarts) {
  const velloran::testing::TempFolder dir;
  const std::filesystem::path file = dir.path() / ".Velloran Vault.lock";
  InstanceLock first = InstanceLock::claim(file);
  ASSERT_EQ(first.state(), Claim::Ours) << first.error();
  ASSERT_GE(first.later_starts_fd(), 0);
  EXPECT_EQ(first.take_later_starts(), std::nullopt);

  // Another data folder is another lock, and tells the first nothing.
  const InstanceLock other = InstanceLock::claim(dir.path() / ".Other.lock");
  EXPECT_EQ(other.state(), Claim::Ours);
  EXPECT_FALSE(readable_now(first.later_starts_fd()));

  // The launcher's startup id travels to the holder, which completes it.
  for (const std::string_view id : {"launcher-7_TIME1234", "", "x"}) {
    const InstanceLock later = InstanceLock::claim(file, id);
    EXPECT_EQ(later.state(), Claim::Elsewhere);
    EXPECT_EQ(later.later_starts_fd(), -1);
    EXPECT_TRUE(readable_now(first.later_starts_fd()));
    EXPECT_EQ(first.take_later_starts(), std::optional<std::string>(id));
    EXPECT_EQ(first.take_later_starts(), std::nullopt);
  }

  first = InstanceLock::claim(dir.path() / ".Third.lock");  // the old lock ends here
  EXPECT_EQ(InstanceLock::claim(file).state(), Claim::Ours);
}

// The window starts other programs (WebKit's processes, the desktop's link
// handler); one that outlived the window must not keep every later start out.
TEST(InstanceLock, ProgramsStartedMeanwhileDoNotKeepTheLock) {
  const velloran::testing::TempFolder dir;
  const std::filesystem::path file = dir.path() / ".Velloran Vault.lock";
  auto first = std::make_unique<InstanceLock>(InstanceLock::claim(file));
  ASSERT_EQ(first->state(), Claim::Ours);
  // The pipe's end closes on exec, so that the read below returns once the
  // child runs the other program.
  int exec_done[2];
  ASSERT_EQ(::pipe2(exec_done, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(exec_done[1]);
  char byte = 0;
  EXPECT_EQ(::read(exec_done[0], &byte, 1), 0);
  ::close(exec_done[0]);
  first.reset();
  const Claim again = InstanceLock::claim(file).state();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(again, Claim::Ours);
}

TEST(InstanceLock, AFileThatCannotBeMadeIsUnavailable) {
  const velloran::testing::TempFolder dir;
  const InstanceLock lock = InstanceLock::claim(dir.path() / "missing" / ".Velloran Vault.lock");
  EXPECT_EQ(lock.state(), Claim::Unavailable);
  EXPECT_NE(lock.error().find("missing"), std::string::npos) << lock.error();
}

}  // namespace
}  // namespace velloran::shell
