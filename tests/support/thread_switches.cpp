/*
 * Sums the voluntary_ctxt_switches field from each thread's status file under /proc/self/task. The
 * calling thread is skipped by matching its thread id to the directory name.
 */
#include "support/thread_switches.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velloran::testing {

long voluntary_switches_of_other_threads() {
  constexpr std::string_view kField = "voluntary_ctxt_switches:";
  const auto self = std::to_string(::gettid());
  long total = 0;
  // With the error_code form, a task folder that cannot be listed ends the loop at once, and the
  // function returns 0.
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(kField)) total += std::stol(line.substr(kField.size()));
    }
  }
  return total;
}

}  // namespace velloran::testing
