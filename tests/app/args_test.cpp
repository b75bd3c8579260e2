/*
 * Tests how Args and ConsumingArgs read a call's arguments: which inputs count as absent, the
 * exact error texts for wrong kinds and bytes payloads, and the full u64 range. Also checks that a
 * taken secret leaves no copy behind, and how describe_unexpected quotes a value in those texts.
 */
#include "app/args.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace velloran::app {
namespace {

TEST(Args, OptionalTextIsAbsentWhenMissingOrNull) {
  struct Case {
    const char* body;
    std::optional<std::string> expected;
  };
  // Null counts as missing, but an empty string is a value of its own; a body that is not an
  // object, such as an array, reads as absent rather than as an error.
  for (const Case& c : {Case{R"({})", std::nullopt}, Case{R"({"website": null})", std::nullopt},
                        Case{R"({"website": ""})", std::string()},
                        Case{R"({"website": "a.example"})", "a.example"}, Case{R"([1, 2])", std::nullopt}}) {
    const CallArgs body = nlohmann::json::parse(c.body);
    auto value = Args("create_password", body).optional_text("website");
    // The outer result holds an error only for a value of the wrong kind; none of these cases has
    // one.
    ASSERT_TRUE(value.has_value()) << c.body;
    EXPECT_EQ(*value, c.expected) << c.body;
  }
}

TEST(Args, OptionalTextRejectsOtherKindsAndBytes) {
  const CallArgs number = nlohmann::json::parse(R"({"website": 7})");
  EXPECT_EQ(
      Args("create_password", number).optional_text("website").error().message,
      "invalid args `website` for command `create_password`: invalid type: integer `7`, expected a string");
  // A bytes payload has no keys, so even an optional key is an error whose text names the payload.
  const CallArgs bytes = RawBody{};
  EXPECT_EQ(Args("create_password", bytes).optional_text("notes").error().message,
            "invalid args `notes` for command `create_password`: command create_password expected a value "
            "for key notes "
            "but the IPC call used a bytes payload");
}

TEST(Args, UnsignedIntegerCoversTheWholeRangeAndNamesItsType) {
  const CallArgs body =
      nlohmann::json::parse(R"({"zero": 0, "max": 18446744073709551615, "neg": -5, "half": 0.5})");
  const Args args("create_document", body);
  EXPECT_EQ(args.unsigned_integer("zero", "u64").value(), 0u);
  // The largest u64, 2^64 - 1, must come back whole; a negative integer is a wrong value and a
  // fraction a wrong type, as the two texts show.
  EXPECT_EQ(args.unsigned_integer("max", "u64").value(), 18'446'744'073'709'551'615u);
  EXPECT_EQ(args.unsigned_integer("neg", "u64").error().message,
            "invalid args `neg` for command `create_document`: invalid value: integer `-5`, expected u64");
  EXPECT_EQ(
      args.unsigned_integer("half", "u64").error().message,
      "invalid args `half` for command `create_document`: invalid type: floating point `0.5`, expected u64");
}

// A secret leaves the arguments only by being moved out and wiped: the
// reader that copies cannot take, and the one that takes needs a call it may
// consume.
template <typename Reader>
concept TakesText = requires(const Reader& reader) {
  reader.take_text("key");
};
// Args has no take_text, and ConsumingArgs binds only to a modifiable lvalue Call, so a secret is
// taken only from a call the caller lets it change.
static_assert(!TakesText<Args>);
static_assert(TakesText<ConsumingArgs>);
static_assert(std::is_constructible_v<ConsumingArgs, Call&>);
static_assert(!std::is_constructible_v<ConsumingArgs, const Call&>);
static_assert(!std::is_constructible_v<ConsumingArgs, Call&&>);

TEST(ConsumingArgs, TakesTextOutOfTheCallLeavingNothingThere) {
  // One short and one long secret, so both ways a string may hold its text are covered.
  for (const std::string& secret : {std::string(5, 'p'), std::string(100, 'p')}) {
    Call call{"initialize_vault", nlohmann::json{{"masterPassword", secret}}, nullptr};
    auto& stored = std::get<nlohmann::json>(call.args)["masterPassword"].get_ref<std::string&>();
    const char* storage = stored.data();
    const std::size_t length = stored.size();
    const std::string taken = ConsumingArgs(call).take_text("masterPassword").value();
    EXPECT_EQ(taken, secret);
    EXPECT_EQ(stored, "");
    // Moved or copied out, no byte of it stays in the arguments' old storage
    // while it is still theirs (a short text lives inside the string).
    if (storage != taken.data() && storage == stored.data()) {
      EXPECT_EQ(std::string_view(storage, length).find('p'), std::string_view::npos);
    }
    // Taking an absent key fails with the missing-key text, naming the command from the call.
    EXPECT_EQ(
        ConsumingArgs(call).take_text("missing").error().message,
        "invalid args `missing` for command `initialize_vault`: command initialize_vault missing required "
        "key missing");
  }
}

TEST(DescribeUnexpected, QuotesStringsWithEscapes) {
  EXPECT_EQ(detail::describe_unexpected(nlohmann::json("a\"b\\c\n\t\x01")), R"(string "a\"b\\c\n\t\u{1}")");
  EXPECT_EQ(detail::describe_unexpected(nlohmann::json(-0.25)), "floating point `-0.25`");
  EXPECT_EQ(detail::describe_unexpected(nlohmann::json(false)), "boolean `false`");
}

}  // namespace
}  // namespace velloran::app
