#pragma once

// Runs vault-ipc as a child process, as a user's shell would, under what a
// test needs to set for it: its own data home, an ordinary user in place of
// root, a cap on the size of the files it writes or on its memory. A child
// that outlives its deadline is killed, so a hang fails the test instead of
// stopping the suite.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "item_command_harness.h"

extern char** environ;

namespace velloran::app::testing {

struct ChildSettings {
  std::filesystem::path data_home;
  // A write past this many bytes kills the child with SIGXFSZ, as a kill
  // in the middle of writing a file would.
  std::optional<rlim_t> file_size_limit = std::nullopt;
  std::optional<rlim_t> address_space_limit = std::nullopt;
  // Run as this user and group id (needs root).
  std::optional<uid_t> user = std::nullopt;
  std::chrono::seconds deadline{60};
};

struct ChildRun {
  bool exited = false;
  int exit_status = -1;
  int signal = 0;
  bool timed_out = false;
  std::vector<nlohmann::json> replies;
};

// A request line of vault-ipc.
inline std::string request(std::string_view cmd, nlohmann::json args = nlohmann::json::object()) {
  return nlohmann::json{{"cmd", cmd}, {"args", std::move(args)}}.dump();
}

// The user a permission case runs as: the tests' own one, or the unprivileged
// "nobody" when the tests run as root (root passes every mode check).
inline std::optional<uid_t> ordinary_user() {
  return ::geteuid() == 0 ? std::optional<uid_t>(65534) : std::nullopt;
}

// Whether a program runs as that user here at all: in a root folder closed
// to others (a chroot made in a private folder, say) no user but root can
// load the system's libraries.
inline bool runs_programs_as(uid_t user) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(122);
    char name[] = "true";
    char* argv[] = {name, nullptr};
    char* envp[] = {nullptr};
    ::execve("/bin/true", argv, envp);
    ::_exit(127);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Hands a folder made by the tests to the user the child runs as.
inline void give_to(const std::filesystem::path& path, std::optional<uid_t> user) {
  if (user) {
    ASSERT_EQ(::chown(path.c_str(), *user, *user), 0) << path;
  }
}

// Feeds the lines to `vault-ipc --ordered` and reads back one JSON value per
// output line.
inline ChildRun run_vault_ipc(const ChildSettings& settings, const std::vector<std::string>& lines) {
  TempFolder io;
  const std::string input = io.file("requests.txt");
  const std::string output = io.file("replies.txt");
  {
    std::ofstream file(input);
    for (const auto& line : lines) file << line << '\n';
  }
  // Everything the child needs is made before the fork: between fork and
  // exec it only calls what is safe there.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("XDG_DATA_HOME=")) environment.emplace_back(*entry);
  }
  environment.push_back("XDG_DATA_HOME=" + settings.data_home.string());
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The build folder may be closed to other users; a copy in the run's own
  // folder is not.
  std::string program = VAULT_IPC_PATH;
  if (settings.user) {
    const std::string copy = io.file("vault-ipc");
    std::filesystem::copy_file(program, copy);
    program = copy;
    ::chmod(io.path().c_str(), 0755);
  }
  std::string ordered = "--ordered";
  char* argv[] = {program.data(), ordered.data(), nullptr};
  const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ChildRun run;
  if (in < 0 || out < 0) {
    ADD_FAILURE() << "cannot open the request or reply file";
    return run;
  }

  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGXFSZ, &default_action, nullptr);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (settings.file_size_limit) {
      const rlimit limit{*settings.file_size_limit, *settings.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(120);
    }
    if (settings.address_space_limit) {
      const rlimit limit{*settings.address_space_limit, *settings.address_space_limit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(121);
    }
    if (settings.user) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(*settings.user) != 0 || ::setuid(*settings.user) != 0) {
        ::_exit(122);
      }
    }
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(in);
  ::close(out);
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return run;
  }

  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + settings.deadline;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      run.timed_out = true;
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.exited = WIFEXITED(status);
  run.exit_status = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  std::ifstream replies(output);
  for (std::string line; std::getline(replies, line);) {
    run.replies.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return run;
}

}  // namespace velloran::app::testing
