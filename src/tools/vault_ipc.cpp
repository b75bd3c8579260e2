// vault-ipc: drives the real dispatcher from the command line, one JSON
// request per line on standard input, {"cmd": "...", "args": {...}}, and one
// JSON line per reply on standard output, {"ok": value} or {"err": "text"}.
// With --ordered each reply is awaited before the next line is read;
// otherwise replies come in the order in which their tasks end.
#include <malloc.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <algorithm>
#include <asio/thread_pool.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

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

// Reads standard input in large blocks (a document travels inside one line
// of megabytes) and hands out one line at a time, straight from its buffer.
// A request may carry a password: every byte is wiped once its line has been
// handled, and no buffer is let go or moved before it is wiped.
class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader() { release(); }

  // The next line without its line feed, valid until the next call or
  // `drop_line`, which wipe it. Empty at the end of input.
  std::optional<std::string_view> next() {
    drop_line();
    std::size_t searched = 0;
    for (;;) {
      const std::size_t newline = std::string_view(data_.get(), size_).find('\n', searched);
      if (newline != std::string_view::npos) {
        handed_ = newline + 1;
        return std::string_view(data_.get(), newline);
      }
      searched = size_;
      if (end_of_input_) {
        if (size_ == 0) return std::nullopt;
        handed_ = size_;
        return std::string_view(data_.get(), size_);
      }
      fill();
    }
  }

  // Wipes the line handed out last; a long line's buffer is let go, so that
  // it is not held while its request runs.
  void drop_line() {
    if (!data_) return;
    const std::size_t rest = size_ - handed_;
    std::memmove(data_.get(), data_.get() + handed_, rest);
    OPENSSL_cleanse(data_.get() + rest, handed_);
    size_ = rest;
    handed_ = 0;
    if (capacity_ > 4 * kBlock && size_ < kBlock) resize_to(kBlock);
  }

 private:
  static constexpr std::size_t kBlock = 256 * 1024;

  void fill() {
    if (capacity_ - size_ < kBlock) resize_to(std::max(2 * capacity_, size_ + kBlock));
    const ssize_t got = ::read(STDIN_FILENO, data_.get() + size_, capacity_ - size_);
    if (got > 0) {
      size_ += static_cast<std::size_t>(got);
      written_ = std::max(written_, size_);
    } else if (got == 0 || errno != EINTR) {
      end_of_input_ = true;
    }
  }

  void resize_to(std::size_t capacity) {
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    release();
    data_ = std::move(data);
    capacity_ = capacity;
    written_ = size_;
  }

  // Only what was ever written needs wiping: the rest of a fresh block may
  // not even be mapped in yet, and writing it would map it.
  void release() {
    if (data_) OPENSSL_cleanse(data_.get(), written_);
    data_.reset();
    capacity_ = 0;
    written_ = 0;
  }

  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t handed_ = 0;
  // How far into the block anything was ever written.
  std::size_t written_ = 0;
  bool end_of_input_ = false;
};

std::string request_error(const std::string& detail) { return "Malformed request: " + detail; }

int run(int argc, char** argv) {
  bool ordered = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ordered") == 0) {
      ordered = true;
    } else {
      std::cerr << kUsage;
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
  }

  // Megabyte buffers (a document, its envelope, its reply) come and go in
  // turn: a fixed threshold keeps each in its own mapping, handed back to the
  // system when freed, where the default threshold would grow past them and
  // keep their pages in the heap.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  std::ios::sync_with_stdio(false);

  // The pool goes before what its tasks use: a failure that unwinds this
  // frame first lets the running tasks end, answering through these.
  Output output;
  Pending pending;
  velloran::app::AppState state;
  asio::thread_pool pool(4);
  velloran::app::CommandRuntime runtime{pool, state};

  LineReader input;
  while (const auto line = input.next()) {
    if (line->find_first_not_of(" \t\r") == std::string_view::npos) continue;

    auto parsed = velloran::app::parse_request_json(*line);
    input.drop_line();
    if (!parsed) {
      output.print(Reply::failure(parsed.error() == velloran::app::RequestTextError::NestedTooDeep
                                      ? std::string(velloran::app::kNestedTooDeepText)
                                      : request_error("not a JSON text")));
      continue;
    }
    nlohmann::json& request = *parsed;
    const auto cmd = request.is_object() ? request.find("cmd") : request.end();
    if (cmd == request.end() || !cmd->is_string()) {
      output.print(Reply::failure(request_error("expected {\"cmd\": \"name\", \"args\": {...}}")));
      continue;
    }

    // The arguments move into the call: a document's text is never copied here.
    Call call;
    call.name = std::move(cmd->get_ref<std::string&>());
    const auto args = request.find("args");
    call.args = args != request.end() ? std::move(*args) : nlohmann::json::object();
    call.respond = [&output, &pending](Reply reply) {
      output.print(reply);
      pending.done();
    };
    pending.add();
    if (!velloran::app::dispatch_command(runtime, call)) {
      call.respond(Reply::failure(velloran::app::command_not_found_text(call.name)));
    }
    if (ordered) pending.wait_for_all();
  }

  pending.wait_for_all();
  pool.join();
  return 0;
}

}  // namespace

// A failure of the driver itself (memory, threads) is named on standard error
// and ends the process as an abort, so that no caller takes it for a run that
// answered every request.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "vault-ipc: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "vault-ipc: unknown failure\n";
  }
  std::abort();
}
