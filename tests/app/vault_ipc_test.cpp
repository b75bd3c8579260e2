/*
 * Runs the vault-ipc program through the shell, with a file of request lines on standard input,
 * and parses one JSON reply per output line. With --ordered, each line gets its reply in input
 * order, bad lines included. Without it, replies come as tasks end, and every line is still
 * answered before the program exits 0. Requests nested too deeply are refused with their own
 * error, and the program goes on to the next line.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"

namespace velloran::app {
namespace {

namespace fs = std::filesystem;

// exit_status stays -1 when the shell did not exit normally.
struct ToolRun {
  int exit_status = -1;
  std::vector<nlohmann::json> replies;
};

// Feeds the lines to vault-ipc and reads back one JSON value per output line.
ToolRun run_vault_ipc(const testing::TempDataHome& home, const std::vector<std::string>& lines,
                      bool ordered) {
  // Both files sit in the data home's temporary root, so they go when the home does.
  const fs::path input = home.root() / "requests.txt";
  const fs::path output = home.root() / "replies.txt";
  {
    std::ofstream file(input);
    for (const auto& line : lines) file << line << '\n';
  }
  // Each path is put in single quotes so spaces in the build or temporary folder survive the
  // shell.
  const std::string command = std::string("'") + VAULT_IPC_PATH + "'" + (ordered ? " --ordered" : "") +
                              " < '" + input.string() + "' > '" + output.string() + "'";
  ToolRun run;
  // std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode.
  const int status = std::system(command.c_str());
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream replies(output);
  for (std::string line; std::getline(replies, line);) {
    // With exceptions off, parse returns a discarded value for a line that is not JSON, so the
    // reply list keeps one entry per output line.
    run.replies.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return run;
}

// The lines cover a good greet, text that is not JSON, a request without cmd, an unknown command,
// a request without args, a creation and a wrong argument type. The reply to the request without
// args shows that args may be left out.
TEST(VaultIpc, AnswersEachLineInOrderWhenOrdered) {
  testing::TempDataHome home;  // the child inherits XDG_DATA_HOME
  const ToolRun run = run_vault_ipc(home,
                                    {
                                        R"({"cmd": "greet", "args": {"name": "tool"}})",
                                        R"(not json)",
                                        R"({"args": {}})",
                                        R"({"cmd": "no_such_command", "args": {}})",
                                        R"({"cmd": "check_vault_exists"})",
                                        R"({"cmd": "initialize_vault", "args": {"masterPassword": "pw"}})",
                                        R"({"cmd": "check_vault_exists", "args": {}})",
                                        R"({"cmd": "initialize_vault", "args": {"masterPassword": 1}})",
                                    },
                                    true);
  EXPECT_EQ(run.exit_status, 0);
  ASSERT_EQ(run.replies.size(), 8u);
  EXPECT_EQ(run.replies[0], nlohmann::json({{"ok", "Hello, tool! You've been greeted from C++!"}}));
  EXPECT_TRUE(run.replies[1].contains("err")) << run.replies[1];
  EXPECT_TRUE(run.replies[2].contains("err")) << run.replies[2];
  EXPECT_EQ(run.replies[3], nlohmann::json({{"err", "Command no_such_command not found"}}));
  EXPECT_EQ(run.replies[4], nlohmann::json({{"ok", false}}));
  EXPECT_EQ(run.replies[5], nlohmann::json({{"ok", "Vault created successfully"}}));
  EXPECT_EQ(run.replies[6], nlohmann::json({{"ok", true}}));
  EXPECT_EQ(run.replies[7],
            nlohmann::json({{"err",
                             "invalid args `masterPassword` for command `initialize_vault`: invalid type: "
                             "integer `1`, expected a string"}}));
}

// initialize_vault is sent first but greet answers first, because creating a vault is the slower
// task. Two replies and exit status 0 show that the program waits for the slower task before it
// ends.
TEST(VaultIpc, WithoutOrderingRepliesAsTasksEndAndWaitsForAllAtEnd) {
  testing::TempDataHome home;
  const ToolRun run = run_vault_ipc(home,
                                    {
                                        R"({"cmd": "initialize_vault", "args": {"masterPassword": "pw"}})",
                                        R"({"cmd": "greet", "args": {"name": "fast"}})",
                                    },
                                    false);
  EXPECT_EQ(run.exit_status, 0);
  ASSERT_EQ(run.replies.size(), 2u);
  EXPECT_EQ(run.replies[0], nlohmann::json({{"ok", "Hello, fast! You've been greeted from C++!"}}));
  EXPECT_EQ(run.replies[1], nlohmann::json({{"ok", "Vault created successfully"}}));
}

TEST(VaultIpc, RefusesRequestsNestedDeeperThanTheLimitAndGoesOn) {
  testing::TempDataHome home;
  // nested(n) gives n opening brackets, then n closing ones: arrays nested n levels deep.
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // The request line is the first of the 128 levels, its arguments the second.
  const ToolRun run =
      run_vault_ipc(home,
                    {
                        R"({"cmd": "greet", "args": {"name": "deep", "x": )" + nested(126) + "}}",
                        R"({"cmd": "greet", "args": {"name": "deep", "x": )" + nested(127) + "}}",
                        R"({"cmd": "greet", "args": {"name": "deep", "x": )" + nested(1'000'000) + "}}",
                        nested(2'000'000),
                        R"({"cmd": "greet", "args": {"name": "after"}})",
                    },
                    true);
  EXPECT_EQ(run.exit_status, 0);
  const nlohmann::json refused = {{"err", "Malformed request: nested deeper than 128 levels"}};
  ASSERT_EQ(run.replies.size(), 5u);
  // 126 array levels plus the request and args objects make exactly 128 and pass, while 127 is one
  // over. The million-level and two-million-level lines are refused the same way, and the last
  // line is still answered.
  EXPECT_EQ(run.replies[0], nlohmann::json({{"ok", "Hello, deep! You've been greeted from C++!"}}));
  EXPECT_EQ(run.replies[1], refused);
  EXPECT_EQ(run.replies[2], refused);
  EXPECT_EQ(run.replies[3], refused);
  EXPECT_EQ(run.replies[4], nlohmann::json({{"ok", "Hello, after! You've been greeted from C++!"}}));
}

}  // namespace
}  // namespace velloran::app
