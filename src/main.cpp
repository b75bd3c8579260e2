// Program entry: the start-up sequence of the desktop application. Every
// failure before the main loop ends the process with status 101 and one
// line on standard error; no window exists yet to show it in.

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "shell/application_context.h"
#include "shell/builder.h"
#include "shell/window_instance.h"

namespace {

constexpr int kFatalStatus = 101;
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "velloran-vault: %s\n", message.c_str());
  std::exit(kFatalStatus);
}

struct ContextJob {
  std::optional<velloran::shell::ApplicationContext> context;
  std::string error;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    auto context = velloran::shell::generated_context();
    if (context) {
      job->context = std::move(*context);
    } else {
      job->error = context.error();
    }
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

// The context is built on a thread of its own, and the main thread waits for
// it. The stack is set to 8 MiB rather than inherited, so that building the
// context (the whole embedded page, the icon through gdk-pixbuf's loaders)
// has the same room on every machine, whatever stack limit the user's
// session gives the main thread.
velloran::shell::ApplicationContext context_from_own_thread() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_t thread;
  const bool started = pthread_attr_init(&attributes) == 0 &&
                       pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                       pthread_create(&thread, &attributes, build_context, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    fatal("unable to create thread with 8MiB stack");
  }
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    fatal("the generated application context failed during creation: " + job.error);
  }
  return std::move(*job.context);
}

// How long a later start waits for the running window to come forward, or
// for its process to let the lock go, before it gives up.
constexpr std::chrono::seconds kHandOverLimit{30};

[[noreturn]] void run() {
  // One window per data folder: a later start brings it forward and ends,
  // before it has built anything; when that window has gone meanwhile, it
  // waits for the lock and opens its own.
  velloran::shell::InstanceLock instance = velloran::shell::claim_window_instance();
  using Claim = velloran::shell::InstanceLock::Claim;
  using Answer = velloran::shell::InstanceLock::Answer;
  if (instance.state() == Claim::Elsewhere) {
    if (!instance.error().empty()) {
      std::fprintf(stderr, "velloran-vault: a window already runs, but %s\n", instance.error().c_str());
      std::exit(1);
    }
    switch (instance.await_holder(kHandOverLimit)) {
      case Answer::CameForward:
        std::exit(0);
      case Answer::LetGo:
        break;
      case Answer::None:
        std::fprintf(stderr,
                     "velloran-vault: the running window neither came forward nor closed within %llds\n",
                     static_cast<long long>(kHandOverLimit.count()));
        std::exit(1);
    }
  }
  if (instance.state() == Claim::Unavailable) {
    std::fprintf(stderr, "velloran-vault: cannot keep to one window: %s\n", instance.error().c_str());
  }

  velloran::shell::Builder builder;
  builder.plugin(velloran::shell::opener_plugin()).plugin(velloran::shell::dialog_plugin());
  builder.manage(std::make_unique<velloran::app::AppState>());
  builder.invoke_handler(&velloran::app::dispatch_command);

  auto application = std::move(builder).build(context_from_own_thread());
  if (!application) {
    fatal("cannot build the application: " + application.error());
  }
  const unsigned watch = velloran::shell::raise_on_later_starts(instance);
  const int status = (*application)->run();
  // The window has gone, while running commands (an export, say) may keep
  // the process a while longer: a start from now on opens its own window.
  // Both processes then use the vault file at once, which SQLite's own file
  // locks keep consistent.
  velloran::shell::let_go_of_window_instance(instance, watch);
  application->reset();
  std::exit(status);
}

// A fatal error that escapes `run` ends the process the same way.
[[noreturn]] void process_main() {
  try {
    run();
  } catch (const std::exception& e) {
    fatal(e.what());
  } catch (...) {
    fatal("unknown failure");
  }
}

}  // namespace

int main() { process_main(); }
