#include "shell/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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

// A start that cannot write its line must not renew the times: the holder
// would read a stale or cut id, and the start would take an empty file for
// an answer. It says why instead.
TEST(InstanceLock, AHandOverThatCannotBeWrittenIsReportedAndNotSignalled) {
  const velloran::testing::TempFolder dir;
  const std::filesystem::path file = dir.path() / ".Velloran Vault.lock";
  InstanceLock first = InstanceLock::claim(file);
  ASSERT_EQ(first.state(), Claim::Ours) << first.error();
  // The file size limit fails the write (the child, so that no file of the
  // test's own is held to it).
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &none);
    const InstanceLock later = InstanceLock::claim(file, "launcher-7_TIME1234");
    const bool reported = later.state() == Claim::Elsewhere && !later.error().empty();
    ::_exit(reported ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed hand-over was not reported";
  EXPECT_FALSE(readable_now(first.later_starts_fd()));
  EXPECT_EQ(first.take_later_starts(), std::nullopt);
}

// A later start ends in one of three ways: the holder's window came forward
// for it, the holder let the lock go (the window had gone) and the start
// holds it now, or neither came in time.
TEST(InstanceLock, ALaterStartWaitsForTheAnswerOrTheLock) {
  using Answer = InstanceLock::Answer;
  const velloran::testing::TempFolder dir;
  const std::filesystem::path file = dir.path() / ".Velloran Vault.lock";
  {
    InstanceLock first = InstanceLock::claim(file);
    InstanceLock later = InstanceLock::claim(file, "id-1");
    ASSERT_EQ(later.state(), Claim::Elsewhere) << later.error();
    EXPECT_EQ(later.await_holder(std::chrono::milliseconds(0)), Answer::None);
    EXPECT_EQ(first.take_later_starts(), std::optional<std::string>("id-1"));
    EXPECT_EQ(later.await_holder(std::chrono::milliseconds(0)), Answer::None) << "heard, but not answered";
    first.answer_later_starts();
    EXPECT_EQ(later.await_holder(std::chrono::milliseconds(0)), Answer::CameForward);
    // The answer renews no times, so the holder does not hear itself.
    EXPECT_FALSE(readable_now(first.later_starts_fd()));
  }
  {
    InstanceLock first = InstanceLock::claim(file);
    ASSERT_EQ(first.state(), Claim::Ours);
    InstanceLock later = InstanceLock::claim(file);
    ASSERT_EQ(later.state(), Claim::Elsewhere) << later.error();
    first.release();
    EXPECT_EQ(later.await_holder(std::chrono::milliseconds(0)), Answer::LetGo);
    // It is the holder now, and hears of the next start.
    ASSERT_EQ(later.state(), Claim::Ours);
    ASSERT_GE(later.later_starts_fd(), 0);
    const InstanceLock third = InstanceLock::claim(file, "id-3");
    EXPECT_EQ(third.state(), Claim::Elsewhere);
    EXPECT_TRUE(readable_now(later.later_starts_fd()));
    EXPECT_EQ(later.take_later_starts(), std::optional<std::string>("id-3"));
  }
}

// The start is already waiting when the holder, its window gone, lets go.
TEST(InstanceLock, AWaitingStartTakesTheLockOnceItIsLetGo) {
  const velloran::testing::TempFolder dir;
  const std::filesystem::path file = dir.path() / ".Velloran Vault.lock";
  InstanceLock first = InstanceLock::claim(file);
  ASSERT_EQ(first.state(), Claim::Ours);
  std::optional<InstanceLock::Answer> answer;
  std::thread later_start([&] {
    InstanceLock later = InstanceLock::claim(file);
    answer = later.await_holder(std::chrono::minutes(2));
  });
  pollfd entry{first.later_starts_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&entry, 1, -1), 1);  // the hand-over has reached the holder
  first.release();
  later_start.join();
  EXPECT_EQ(answer, InstanceLock::Answer::LetGo);
}

TEST(InstanceLock, AFileThatCannotBeMadeIsUnavailable) {
  const velloran::testing::TempFolder dir;
  const InstanceLock lock = InstanceLock::claim(dir.path() / "missing" / ".Velloran Vault.lock");
  EXPECT_EQ(lock.state(), Claim::Unavailable);
  EXPECT_NE(lock.error().find("missing"), std::string::npos) << lock.error();
}

}  // namespace
}  // namespace velloran::shell
