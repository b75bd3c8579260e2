// vault-ipc: drives the real dispatcher from the command line, one JSON
// request per line on standard input, {"cmd": "...", "args": {...}}, and one
// JSON line per reply on standard output, {"ok": value} or {"err": "text"}.
// With --ordered each reply is awaited before the next line is read;
// otherwise replies come in the order in which their tasks end.
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_state.h"
#include "app/dispatcher.h"

namespace {

using velloran::app::Call;
using velloran::app::Reply;

constexpr const char* kUsage =
    "usage: vault-ipc [--ordered]\n"
    "Reads one request per line, {\"cmd\": \"name\", \"args\": {...}}, and prints one line per\n"
    "reply, {\"ok\": value} or {\"err\": \"text\"}. The vault lives in $XDG_DATA_HOME/Velloran Vault\n"
    "(or $HOME/.local/share/Velloran Vault).\n";

class Output {
 public:
  void print(const Reply& reply) {
    std::lock_guard lock(mutex_);
    std::cout << (reply.ok ? "{\"ok\":" : "{\"err\":") << reply.json << "}\n" << std::flush;
  }

 private:
  std::mutex mutex_;
};

// Counts replies still to come, so that the driver can wait for them.
class Pending {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    {
      std::lock_guard lock(mutex_);
      --count_;
    }
    changed_.notify_all();
  }
  void wait_for_all() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
};

std::string request_error(const std::string& detail) { return "Malformed request: " + detail; }

}  // namespace

int main(int argc, char** argv) {
  bool ordered = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ordered") == 0) {
      ordered = true;
    } else {
      std::cerr << kUsage;
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
  }

  asio::thread_pool pool(4);
  velloran::app::AppState state;
  velloran::app::AppContext context{pool, state};
  Output output;
  Pending pending;

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;

    nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
    if (request.is_discarded()) {
      output.print(Reply::failure(request_error("not a JSON text")));
      continue;
    }
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
      output.print(Reply::failure(request_error("expected {\"cmd\": \"name\", \"args\": {...}}")));
      continue;
    }

    Call call;
    call.name = request["cmd"].get<std::string>();
    call.args = request.contains("args") ? request["args"] : nlohmann::json::object();
    call.respond = [&output, &pending](Reply reply) {
      output.print(reply);
      pending.done();
    };
    pending.add();
    if (!velloran::app::dispatch_command(context, call)) {
      call.respond(Reply::failure(velloran::app::command_not_found_text(call.name)));
    }
    if (ordered) pending.wait_for_all();
  }

  pending.wait_for_all();
  pool.join();
  return 0;
}
