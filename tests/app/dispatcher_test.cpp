/*
 * Exercises the command dispatcher: which names it answers, how request text and argument values
 * are read or refused using the records reader's messages, and the replies of greet and
 * generate_password. It also covers how a spawned task's exception and its thread wake-ups behave.
 * Most tests go through Harness, which turns a call into a Reply. The lower-level tests build a
 * CommandRuntime over an asio thread pool and an AppState, call dispatch_command or
 * detail::spawn_task directly, and join the pool before checking, so every queued task has
 * finished.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "crypto/password_generator.h"
#include "records/json_reader.h"
#include "support/thread_switches.h"

namespace velloran::app::testing {
namespace {

using namespace std::chrono_literals;

TEST(Dispatcher, LeavesNamesItDoesNotKnowUnanswered) {
  // These are near misses by case, trailing space, prefix or length; each must make
  // dispatch_command return false without ever calling respond.
  const std::vector<std::string> names = {
      "",
      "gree",
      "Greet",
      "greet ",
      "GET_ITEM",
      "get_items",  // near misses
      "abcdef",
      "abcdefg",
      "abcdefghi",
      "abcdefghij",
      "abcdefghijklmn",
      "abcdefghijklmnopqrst",
      "decrypt_document_data_",
      "self_destruct_vaulT",
      "check_vault_exist",
  };
  // The pool is joined at the end so no task can touch the answered flag after it goes out of
  // scope.
  asio::thread_pool pool(1);
  AppState state;
  CommandRuntime runtime{pool, state};
  for (const auto& name : names) {
    bool answered = false;
    Call call{name, nlohmann::json::object(), [&answered](Reply) { answered = true; }};
    EXPECT_FALSE(dispatch_command(runtime, call)) << name;
    EXPECT_FALSE(answered) << name;
  }
  pool.join();
  // The name is kept verbatim in the not-found text, so a trailing space gives two spaces before
  // "not".
  EXPECT_EQ(command_not_found_text("greet "), "Command greet  not found");
}

TEST(Dispatcher, AnswersImmediateCommandsInsideTheCall) {
  asio::thread_pool pool(1);
  AppState state;
  CommandRuntime runtime{pool, state};
  std::optional<Reply> reply;
  Call call{"greet", nlohmann::json{{"name", "Ada"}}, [&reply](Reply r) { reply = std::move(r); }};
  // greet is answered synchronously: the reply must already be set when dispatch_command returns.
  ASSERT_TRUE(dispatch_command(runtime, call));
  ASSERT_TRUE(reply.has_value()) << "greet was not answered before dispatch returned";
  EXPECT_TRUE(is_success(*reply, "Hello, Ada! You've been greeted from C++!"));
  pool.join();
}

// `levels` nested arrays: "[[...]]".
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(RequestJson, ReadsUpToTheDepthLimitAndStopsPastIt) {
  struct Case {
    std::string text;
    std::optional<RequestTextError> error;
  };
  // The limit is 128 levels. 128 bare arrays pass and 129 fail. The enclosing object is itself a
  // level, so {"a": 127 arrays} is exactly 128 and passes, while 128 arrays inside it makes 129
  // and is refused.
  const std::vector<Case> cases = {
      {nested_arrays(128), std::nullopt},
      {nested_arrays(129), RequestTextError::NestedTooDeep},
      {R"({"a":)" + nested_arrays(127) + "}", std::nullopt},
      {R"({"a":)" + nested_arrays(128) + "}", RequestTextError::NestedTooDeep},
      // Brackets inside a string nest nothing.
      {R"({"a":")" + nested_arrays(500) + R"("})", std::nullopt},
      // Far past any stack: refused, not a crash.
      {nested_arrays(1'000'000), RequestTextError::NestedTooDeep},
      {std::string(1'000'000, '['), RequestTextError::NestedTooDeep},
      {std::string(100, '[') + "x", RequestTextError::NotJson},
      {"", RequestTextError::NotJson},
      {R"({"cmd":"greet","args":{"name":"x"}})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_request_json(c.text);
    // Only the first 40 characters are shown, because some texts run to a million.
    const std::string shown = c.text.substr(0, 40);
    if (c.error) {
      ASSERT_FALSE(parsed.has_value()) << shown;
      EXPECT_EQ(parsed.error(), *c.error) << shown;
    } else {
      ASSERT_TRUE(parsed.has_value()) << shown;
      // An accepted text must parse to the same value nlohmann's own parser gives.
      EXPECT_EQ(*parsed, nlohmann::json::parse(c.text)) << shown;
    }
  }
}

TEST(Dispatcher, RefusesArgumentsNestedDeeperThanTheRecordsReaders) {
  // The arguments object is the first level; `extra` adds the rest.
  const auto args_of_depth = [](std::size_t levels) {
    nlohmann::json args = {{"name", "Ada"}, {"title", "t"}, {"content", "c"}, {"isMarkdown", false}};
    args["extra"] = nlohmann::json::parse(nested_arrays(levels - 1));
    return args;
  };
  struct Case {
    std::string command;
    std::size_t levels;
    bool refused;
  };
  // A depth of 129 is refused even for get_all_items, which reads no arguments, and at any depth
  // beyond it.
  const std::vector<Case> cases = {
      {"greet", 128, false},
      {"greet", 129, true},
      {"create_note", 129, true},
      {"get_all_items", 5000, true},
  };
  Harness harness;
  for (const auto& c : cases) {
    const Reply reply = harness.call(c.command, args_of_depth(c.levels));
    if (c.refused) {
      // The refusal comes back as a failure reply with this fixed text, not as an unanswered call.
      EXPECT_TRUE(is_failure(reply, "Malformed request: nested deeper than 128 levels"))
          << c.command << " " << c.levels;
    } else {
      EXPECT_TRUE(is_success(reply, "Hello, Ada! You've been greeted from C++!"));
    }
  }
}

// A page's JSON.stringify writes a lone surrogate as its escape, which no
// UTF-8 text can hold: the key is there, but its text cannot be read.
TEST(Dispatcher, AnswersArgumentsTheReaderRefusesWithTheReadersText) {
  struct Case {
    const char* command;
    const char* key;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"initialize_vault", "masterPassword", R"({"masterPassword":"\ud800"})"},
      {"initialize_vault", "masterPassword", R"({"masterPassword":"pass\udc00word"})"},
      {"create_note", "title", R"({"title":"t","content":"\ud800","isMarkdown":false})"},
      {"get_item", "id", R"({"id":"\ud83d"})"},
      {"import_vault", "filePath", R"({"filePath":"/x","backupPassword":"\ud800"})"},
  };
  Harness harness;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The text is accepted as arguments; only reading a string fails. The reply names the key and
    // command, followed by the records reader's message for the whole text.
    auto args = parse_call_args(c.text);
    ASSERT_TRUE(args.has_value());
    const std::string reader_message = records::parse_json_value(c.text).error().message;
    EXPECT_TRUE(is_failure(
        harness.call(c.command, std::move(*args)),
        "invalid args `" + std::string(c.key) + "` for command `" + c.command + "`: " + reader_message));
  }
  // Nesting past the limit still refuses the whole message.
  EXPECT_EQ(parse_call_args(nested_arrays(129)).error(), RequestTextError::NestedTooDeep);
}

// Extra keys are ignored, and quotes and non-ASCII characters pass into the greeting unchanged.
TEST(Greet, GreetsByNameIncludingTheEmptyName) {
  Harness app;
  EXPECT_TRUE(is_success(app.call("greet", nlohmann::json{{"name", "Ada"}}),
                         "Hello, Ada! You've been greeted from C++!"));
  EXPECT_TRUE(
      is_success(app.call("greet", nlohmann::json{{"name", ""}}), "Hello, ! You've been greeted from C++!"));
  EXPECT_TRUE(is_success(app.call("greet", nlohmann::json{{"name", "Zoë \"Z\""}, {"extra", 1}}),
                         "Hello, Zoë \"Z\"! You've been greeted from C++!"));
}

TEST(GeneratePassword, AnswersTextOfTheAskedLength) {
  Harness app;
  struct Case {
    std::uint64_t length;
    bool symbols;
  };
  // Lengths run from 0, which must give empty text, up to the bound 4096.
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{24, false}, Case{64, true}, Case{4096, true}}) {
    const Reply reply =
        app.call("generate_password", nlohmann::json{{"length", c.length}, {"includeSymbols", c.symbols}});
    ASSERT_TRUE(reply.ok) << reply.json;
    const auto text = nlohmann::json::parse(reply.json).get<std::string>();
    EXPECT_EQ(text.size(), c.length);
    if (!c.symbols) {
      // The character goes through unsigned char so that isalnum never receives a negative value
      // for high bytes.
      EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isalnum(ch); }))
          << text;
    }
  }
}

TEST(GeneratePassword, RefusesLengthsBeyondTheBound) {
  Harness app;
  // Both one past the bound and the largest 64-bit value are refused with the same bound text,
  // rather than overflowing or allocating.
  for (std::uint64_t length : {crypto::kMaxPasswordLength + 1, std::uint64_t{18'446'744'073'709'551'615u}}) {
    EXPECT_TRUE(is_failure(
        app.call("generate_password", nlohmann::json{{"length", length}, {"includeSymbols", true}}),
        "Password length must be at most 4096"));
  }
}

TEST(Dispatcher, RejectsTheFirstBadArgumentWithTheReadersText) {
  struct Case {
    const char* command;
    CallArgs body;
    const char* error;
  };
  const auto json = [](const char* text) { return nlohmann::json::parse(text); };
  // Only the first bad argument is reported: with length -1 and includeSymbols 7, only length is
  // named. An array body or a wrongly cased key reads as a missing key. Non-integral and integral
  // floats alike are refused, so 1e3 shows as 1000.0. 2^64 exceeds a 64-bit integer and is read as
  // a float. A bytes payload has its own message. The last case shows that escaped control
  // characters inside a valid string are accepted.
  const std::vector<Case> cases = {
      {"greet", json("{}"),
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", json(R"(["Ada"])"),
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", json(R"({"Name": "Ada"})"),
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", json(R"({"name": 5})"),
       "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
      {"greet", json(R"({"name": true})"),
       "invalid args `name` for command `greet`: invalid type: boolean `true`, expected a string"},
      {"greet", json(R"({"name": {}})"),
       "invalid args `name` for command `greet`: invalid type: map, expected a string"},
      {"greet", json(R"({"name": ["a"]})"),
       "invalid args `name` for command `greet`: invalid type: sequence, expected a string"},
      {"generate_password", json(R"({"length": -1, "includeSymbols": 7})"),
       "invalid args `length` for command `generate_password`: invalid value: integer `-1`, expected usize"},
      {"generate_password", json(R"({"length": 16.5})"),
       "invalid args `length` for command `generate_password`: invalid type: floating point `16.5`, expected "
       "usize"},
      {"generate_password", json(R"({"length": 1e3})"),
       "invalid args `length` for command `generate_password`: invalid type: floating point `1000.0`, "
       "expected usize"},
      {"generate_password", json(R"({"length": 18446744073709551616})"),
       "invalid args `length` for command `generate_password`: invalid type: floating point "
       "`18446744073709551616.0`, expected usize"},
      {"generate_password", json(R"({"length": "16"})"),
       "invalid args `length` for command `generate_password`: invalid type: string \"16\", expected usize"},
      {"generate_password", json(R"({"length": null})"),
       "invalid args `length` for command `generate_password`: invalid type: null, expected usize"},
      {"generate_password", json(R"({"length": 16})"),
       "invalid args `includeSymbols` for command `generate_password`: command generate_password missing "
       "required key includeSymbols"},
      {"generate_password", json(R"({"length": 16, "includeSymbols": "true"})"),
       "invalid args `includeSymbols` for command `generate_password`: invalid type: string \"true\", "
       "expected a boolean"},
      {"initialize_vault", json(R"({"masterPassword": null})"),
       "invalid args `masterPassword` for command `initialize_vault`: invalid type: null, expected a string"},
      {"initialize_vault", json("[]"),
       "invalid args `masterPassword` for command `initialize_vault`: command initialize_vault missing "
       "required key masterPassword"},
      {"initialize_vault", RawBody{1, 2, 3},
       "invalid args `masterPassword` for command `initialize_vault`: command initialize_vault expected a "
       "value for key "
       "masterPassword but the IPC call used a bytes payload"},
      {"greet", json(R"({"name": "line\nbreak \"q\" \\ \u0001"})"), nullptr},
  };
  // A fresh data home lets the final check show that no rejected call created the data folder.
  TempDataHome home;
  Harness app;
  for (const auto& c : cases) {
    const Reply reply = app.call(c.command, c.body);
    if (c.error == nullptr) {
      EXPECT_TRUE(reply.ok) << reply.json;
    } else {
      EXPECT_TRUE(is_failure(reply, c.error)) << c.command;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(home.data_folder())) << "a rejected call did work";
}

}  // namespace
}  // namespace velloran::app::testing

namespace velloran::app::testing {
namespace {

// co_return makes this a coroutine, so the throw happens inside the spawned task and not at the
// call site.
asio::awaitable<void> throws_before_answering(AppState&, Call) {
  throw std::runtime_error("boom");
  co_return;
}

// Answers twice, then throws: only the first reply may reach the caller, and neither the second
// nor the exception's failure may follow it.
asio::awaitable<void> answers_then_throws(AppState&, Call call) {
  call.respond(Reply::text("first"));
  call.respond(Reply::text("second"));
  throw std::runtime_error("late");
  co_return;
}

TEST(Dispatcher, TurnsAnEscapingExceptionIntoOneFailure) {
  struct Case {
    detail::TaskCommand command;
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {throws_before_answering, {R"("Internal error: boom")"}},
      {answers_then_throws, {R"("first")"}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh two-thread pool, so the mutex guards the shared reply list, and
    // joining before the check waits for the task to end.
    asio::thread_pool pool(2);
    AppState state;
    CommandRuntime runtime{pool, state};
    std::mutex mutex;
    std::vector<std::string> replies;
    detail::spawn_task(runtime, c.command, Call{"any", nlohmann::json::object(), [&](Reply reply) {
                                                  std::lock_guard lock(mutex);
                                                  replies.push_back(reply.json);
                                                }});
    pool.join();
    EXPECT_EQ(replies, c.replies);
  }
}

TEST(Dispatcher, ATaskWakesOnePoolThreadAndAnswersFromIt) {
  asio::thread_pool pool(4);
  AppState state;
  CommandRuntime runtime{pool, state};
  const auto call_once = [&runtime] {
    std::promise<Reply> answered;
    Call call{"get_all_items", nlohmann::json::object(),
              [&answered](Reply reply) { answered.set_value(std::move(reply)); }};
    EXPECT_TRUE(dispatch_command(runtime, call));
    return answered.get_future().get();
  };
  // The first call warms the pool, and the pause lets its threads settle before switches are
  // counted.
  EXPECT_TRUE(is_failure(call_once(), "Database not initialized"));
  std::this_thread::sleep_for(20ms);

  constexpr int kCalls = 40;
  // This counts voluntary context switches of every thread except the calling one, so each pool
  // thread that sleeps after waking adds roughly one.
  const long before = ::velloran::testing::voluntary_switches_of_other_threads();
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_TRUE(is_failure(call_once(), "Database not initialized"));
    // Time for every woken thread to run and sleep again.
    std::this_thread::sleep_for(2ms);
  }
  const long woken = ::velloran::testing::voluntary_switches_of_other_threads() - before;
  // One pool thread per call runs the task, answers and sleeps again; no
  // second one is woken to finish it.
  EXPECT_LT(woken, kCalls * 3 / 2) << woken << " wake-ups for " << kCalls << " calls";
  pool.join();
}

}  // namespace
}  // namespace velloran::app::testing
