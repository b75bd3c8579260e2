/*
 * Checks the JSON record readers against exact error messages and decoded values. reader_of wraps
 * each parse function into a Reader that returns "ok" or the error text, so expect_messages can
 * run many inputs from one table, while success cases call the parse functions directly and
 * compare whole records. A position is the 1-based line and the column of the last byte consumed
 * when the error was found; column 0 means nothing was read on that line yet. The in-place
 * envelope reader must give the copying reader's results, and writer output is read back to prove
 * round trips.
 */
#include "records/json_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "records/json_writer.h"

namespace velloran::records {
namespace {

// The error message of a reader, or "ok".
using Reader = std::function<std::string(std::string_view)>;

// Captures the parse function by value, so each Reader stays usable after this call returns; any
// result type with has_value() and error().message fits.
template <typename Parse>
Reader reader_of(Parse parse) {
  return [parse](std::string_view text) -> std::string {
    const auto result = parse(text);
    // Only the message is kept, and it already holds the position, so tables compare the whole
    // string.
    return result.has_value() ? "ok" : result.error().message;
  };
}

// These live at namespace scope for the whole run, which lets ErrorCase hold plain pointers to
// them.
const Reader note = reader_of(parse_note_data_json);
const Reader password = reader_of(parse_password_data_json);
const Reader document = reader_of(parse_document_data_json);
const Reader envelope = reader_of(parse_encrypted_data_json);
const Reader item_type = reader_of(parse_item_type_json);
const Reader tags = reader_of(parse_tags_json);
const Reader any_value = reader_of(parse_json_value);

// One table row: which reader to run, the input, and the exact message expected, or "ok".
struct ErrorCase {
  const Reader* reader;
  std::string text;
  std::string message;
};

// EXPECT_EQ does not stop the loop, so every row runs even after one fails; the printed input
// tells the rows apart.
void expect_messages(std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& c : cases) {
    EXPECT_EQ((*c.reader)(c.text), c.message) << "input: " << c.text;
  }
}

TEST(JsonReaderSyntax, ReportsEachSyntaxErrorWithItsPosition) {
  expect_messages({
      {&note, "", "EOF while parsing a value at line 1 column 0"},
      {&note, "  \n", "EOF while parsing a value at line 2 column 0"},
      {&note, R"({"content":"a")", "EOF while parsing an object at line 1 column 14"},
      {&note, "[", "EOF while parsing a list at line 1 column 1"},
      {&note, R"({"content":"abc)", "EOF while parsing a string at line 1 column 15"},
      {&note, R"({"content":})", "expected value at line 1 column 12"},
      {&note, R"({"is_markdown":tru})", "expected ident at line 1 column 19"},
      {&note, R"({"content" "a"})", "expected `:` at line 1 column 12"},
      {&note, R"({"content":"a" "is_markdown":true})", "expected `,` or `}` at line 1 column 16"},
      {&note, R"(["a" true])", "expected `,` or `]` at line 1 column 6"},
      {&note, R"({"content":"a",})", "trailing comma at line 1 column 16"},
      {&tags, R"(["a",])", "trailing comma at line 1 column 6"},
      {&note, R"({1:2})", "key must be a string at line 1 column 2"},
      {&note, R"({"content":"\q"})", "invalid escape at line 1 column 14"},
      {&note, R"({"content":"\u12"})", "invalid escape at line 1 column 17"},
      {&note, R"({"content":"\u12)", "EOF while parsing a string at line 1 column 16"},
      {&document, R"({"file_size":01})", "invalid number at line 1 column 15"},
      {&document, R"({"file_size":-})", "invalid number at line 1 column 15"},
      {&document, R"({"file_size":1.})", "invalid number at line 1 column 16"},
      {&any_value, "1e400", "number out of range at line 1 column 5"},
      {&note, "{\"content\":\"a\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
      {&note, R"({"content":"\ud800x"})", "unexpected end of hex escape at line 1 column 19"},
      {&note, R"({"content":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 24"},
      {&note, R"({"content":"\udc00"})", "invalid unicode code point at line 1 column 18"},
      {&note, "{\n  \"content\": \"a\",\n  \"is_markdown\": true\n}\n x",
       "trailing characters at line 5 column 2"},
      {&any_value, "[1] [2]", "trailing characters at line 1 column 5"},
      {&any_value, "@", "expected value at line 1 column 1"},
  });
}

// Each bad sequence sits after "ab" in a tag string, so the error always lands at column 5, the
// first byte after `["ab`, however long the sequence is.
TEST(JsonReaderSyntax, RejectsInvalidUtf8InsideStrings) {
  const std::string bad[] = {
      "\xff",
      "\x80",
      "\xc3",
      "\xc3(",
      "\xc0\xaf",  // overlong "/"
      "\xe0\x80\xaf",
      "\xed\xa0\x80",      // UTF-16 surrogate
      "\xf4\x90\x80\x80",  // past U+10FFFF
      "\xf0\x9f\x94",
  };
  for (const std::string& bytes : bad) {
    const std::string text = "[\"ab" + bytes + "\"]";
    EXPECT_EQ(tags(text), "invalid unicode code point at line 1 column 5") << testing::PrintToString(bytes);
  }
  // Well-formed two-, three- and four-byte sequences in the same position must still read.
  EXPECT_EQ(tags("[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91\"]"), "ok");
}

TEST(JsonReaderSyntax, LimitsNestingTo128Levels) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(any_value(nested(128)), "ok");
  // With 129 brackets, the 129th `[` at column 129 is the first level past the limit.
  EXPECT_EQ(any_value(nested(129)), "recursion limit exceeded at line 1 column 129");
  // Skipped members count from the record's own object; deep input cannot exhaust the stack.
  EXPECT_EQ(note("{\"x\":" + nested(200) + "}"), "recursion limit exceeded at line 1 column 133");
  // An unclosed run of 100000 brackets fails at the same column, so reading stops at the limit
  // instead of scanning the rest.
  EXPECT_EQ(any_value(std::string(100000, '[')), "recursion limit exceeded at line 1 column 129");
}

// A wrong top-level kind names the record type; a wrong kind inside a field names the kind that
// field expects. The column is the last byte of the offending value, e.g. `5` at column 12 in
// `{"content":5`.
TEST(JsonReaderRecords, ReportsWrongKindsWithTheRecordsPhrases) {
  expect_messages({
      {&note, R"("abc")", "invalid type: string \"abc\", expected struct NoteData at line 1 column 5"},
      {&note, "5", "invalid type: integer `5`, expected struct NoteData at line 1 column 1"},
      {&note, " null", "invalid type: null, expected struct NoteData at line 1 column 5"},
      {&envelope, "true", "invalid type: boolean `true`, expected struct EncryptedData at line 1 column 4"},
      {&password, "-2.5",
       "invalid type: floating point `-2.5`, expected struct PasswordData at line 1 column 4"},
      {&note, R"({"content":5})", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {&note, R"({"content":[1]})", "invalid type: sequence, expected a string at line 1 column 12"},
      {&note, R"({"content":"a","is_markdown":"yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 34"},
      {&password, R"({"username":"u","password":"p","website":{}})",
       "invalid type: map, expected a string at line 1 column 42"},
      {&envelope, R"({"data":"d","nonce":null})",
       "invalid type: null, expected a string at line 1 column 24"},
      {&note, R"({"content":"a\"\n"})", "missing field `is_markdown` at line 1 column 19"},
  });
}

TEST(JsonReaderRecords, ObjectFormTakesAnyOrderSkipsUnknownMembersAndChecksFields) {
  // Spaces around colons, commas and the whole object are accepted, and member order does not
  // matter.
  const auto reversed = parse_note_data_json(R"( {"is_markdown" : false , "content":"x"} )");
  ASSERT_TRUE(reversed.has_value()) << reversed.error().message;
  EXPECT_EQ(*reversed, (NoteData{"x", false}));

  // Unknown members are skipped however deeply nested, and key matching is case-sensitive, so
  // "Content" is just one more unknown member.
  const auto skipped = parse_note_data_json(
      R"({"extra":[1,{"a":[null,true,"s"]},-3e2],"content":"x","more":{"k":{}},"is_markdown":true,"Content":1})");
  ASSERT_TRUE(skipped.has_value()) << skipped.error().message;
  EXPECT_EQ(*skipped, (NoteData{"x", true}));

  // A repeated known field is reported at the end of its second key, column 24 here; a missing
  // field is reported at the closing brace, e.g. column 2 for `{}`.
  expect_messages({
      {&note, R"({"content":"a","content":"a","is_markdown":true})",
       "duplicate field `content` at line 1 column 24"},
      {&note, "{}", "missing field `content` at line 1 column 2"},
      {&note, R"({"is_markdown":true})", "missing field `content` at line 1 column 20"},
      {&document, R"({"file_data":"","file_size":1,"mime_type":""})",
       "missing field `filename` at line 1 column 45"},
      // An unknown member must still be well-formed.
      {&note, R"({"x":[1,],"content":"a","is_markdown":true})", "trailing comma at line 1 column 9"},
      {&note, R"({"content":"a","is_markdown":true} x)", "trailing characters at line 1 column 36"},
  });
  // Trailing spaces, tabs, carriage returns and newlines after the record are accepted.
  EXPECT_EQ(note("{\"content\":\"a\",\"is_markdown\":true} \t\r\n"), "ok");
}

TEST(JsonReaderRecords, ArrayFormNeedsOneElementPerField) {
  // The array form maps elements to fields in declaration order and needs every one; `["u","p"]`
  // fails at its closing bracket, column 9.
  const auto two = parse_password_data_json(R"(["u","p"])");
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error().message,
            "invalid length 2, expected struct PasswordData with 4 elements at line 1 column 9");

  // Optional fields still take a slot in the array form, and null fills them as absent.
  const auto four = parse_password_data_json(R"(["u","p",null,null])");
  ASSERT_TRUE(four.has_value()) << four.error().message;
  EXPECT_EQ(*four, (PasswordData{"u", "p", std::nullopt, std::nullopt}));

  const auto document_array = parse_document_data_json(R"(["f","QQ==",1,"text/plain","n"])");
  ASSERT_TRUE(document_array.has_value()) << document_array.error().message;
  EXPECT_EQ(*document_array, (DocumentData{"f", "QQ==", 1, "text/plain", "n"}));

  // Surplus elements are reported as trailing characters at the first extra element (column 11 in
  // `["a",true,1]`), not as a length error.
  expect_messages({
      {&note, "[]", "invalid length 0, expected struct NoteData with 2 elements at line 1 column 2"},
      {&envelope, R"(["d"])",
       "invalid length 1, expected struct EncryptedData with 2 elements at line 1 column 5"},
      {&note, R"(["a",true,1])", "trailing characters at line 1 column 11"},
      {&note, R"(["a",true,])", "trailing comma at line 1 column 11"},
      {&note, R"(["a",true)", "EOF while parsing a list at line 1 column 9"},
      {&note, R"([true,"a"])", "invalid type: boolean `true`, expected a string at line 1 column 5"},
  });
}

TEST(JsonReaderRecords, PasswordObjectWithoutOptionalsLeavesThemAbsent) {
  const auto only_required = parse_password_data_json(R"({"username":"u","password":"p"})");
  ASSERT_TRUE(only_required.has_value()) << only_required.error().message;
  EXPECT_EQ(*only_required, (PasswordData{"u", "p", std::nullopt, std::nullopt}));

  // An explicit empty string stays present while null reads as absent, so the two remain
  // distinguishable.
  const auto empty_and_null =
      parse_password_data_json(R"({"username":"","password":"","website":"","notes":null})");
  ASSERT_TRUE(empty_and_null.has_value());
  EXPECT_EQ(empty_and_null->website, std::optional<std::string>(""));
  EXPECT_EQ(empty_and_null->notes, std::nullopt);
}

TEST(JsonReaderRecords, FileSizeTakesOnlyIntegersThatFitU64) {
  const auto with_size = [](std::string size) {
    return R"({"filename":"f","file_data":"","file_size":)" + size + R"(,"mime_type":""})";
  };
  // The largest u64 must be read exactly, not by way of a double.
  const auto read = parse_document_data_json(with_size("18446744073709551615"));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->file_size, 18446744073709551615ULL);
  EXPECT_EQ(document(with_size("0")), "ok");

  // The number starts at column 44 and the error points at its last byte.
  struct Case {
    std::string size;
    std::string message;
  };
  // A number with a fraction or exponent, minus zero, or one beyond u64 is reported as floating
  // point with the value as a double, so 1e3 shows as 1000.0; negative integers that fit i64 are
  // integers with an invalid value.
  const Case cases[] = {
      {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 45"},
      {"-9223372036854775808",
       "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 63"},
      {"1.0", "invalid type: floating point `1.0`, expected u64 at line 1 column 46"},
      {"1e3", "invalid type: floating point `1000.0`, expected u64 at line 1 column 46"},
      {"-0", "invalid type: floating point `-0.0`, expected u64 at line 1 column 45"},
      {"18446744073709551616",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 63"},
      {"1e300", "invalid type: floating point `1e300`, expected u64 at line 1 column 48"},
      {"\"5\"", "invalid type: string \"5\", expected u64 at line 1 column 46"},
      {"true", "invalid type: boolean `true`, expected u64 at line 1 column 47"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(document(with_size(c.size)), c.message) << c.size;
  }
}

TEST(JsonReaderItemType, ReadsExactNamesAsStringsOrSingleNullMembers) {
  struct Case {
    std::string text;
    std::optional<ItemType> type;
  };
  // A type is either a bare name string or a one-member object whose value is null; escapes are
  // decoded before the name is compared.
  const Case good[] = {
      {R"("Note")", ItemType::Note},
      {R"("Password")", ItemType::Password},
      {R"( "Document" )", ItemType::Document},
      {R"({"Document":null})", ItemType::Document},
      {R"({ "Note" : null })", ItemType::Note},
      {R"("\u004eote")", ItemType::Note},
  };
  for (const Case& c : good) {
    const auto result = parse_item_type_json(c.text);
    ASSERT_TRUE(result.has_value()) << c.text << ": " << result.error().message;
    EXPECT_EQ(*result, *c.type);
  }
  // Case matters, so lowercase and uppercase spellings are unknown variants. A second member is
  // caught at the comma before it, column 13, and an empty object at its closing brace.
  const std::string variants = ", expected one of `Note`, `Password`, `Document`";
  expect_messages({
      {&item_type, R"("note")", "unknown variant `note`" + variants + " at line 1 column 6"},
      {&item_type, R"("DOCUMENT")", "unknown variant `DOCUMENT`" + variants + " at line 1 column 10"},
      {&item_type, R"({"Notes":null})", "unknown variant `Notes`" + variants + " at line 1 column 8"},
      {&item_type, R"({"Document":0})", "invalid type: integer `0`, expected null at line 1 column 13"},
      {&item_type, "{}", "invalid value: map, expected map with a single key at line 1 column 2"},
      {&item_type, R"({"Note":null,"Password":null})",
       "invalid value: map, expected map with a single key at line 1 column 13"},
      {&item_type, "5", "invalid type: integer `5`, expected string or map at line 1 column 1"},
      {&item_type, R"(["Note"])", "invalid type: sequence, expected string or map at line 1 column 1"},
      {&item_type, "null", "invalid type: null, expected string or map at line 1 column 4"},
      {&item_type, R"("Note" x)", "trailing characters at line 1 column 8"},
  });
}

TEST(JsonReaderTags, ReadsArraysOfStringsOnly) {
  // Whitespace around elements is allowed, and an empty string is a valid tag.
  const auto read = parse_tags_json(R"([ "a" , "b\n" ,""])");
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, (std::vector<std::string>{"a", "b\n", ""}));
  EXPECT_EQ(parse_tags_json("[]").value(), std::vector<std::string>{});
  const auto escapes = parse_tags_json(R"(["\"\\\/\b\f\n\r\t\u00e9\ud83d\udd11\u0000"])");
  ASSERT_TRUE(escapes.has_value()) << escapes.error().message;
  EXPECT_EQ(escapes->at(0), std::string("\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x94\x91\0", 15));
  // Only an array of strings is accepted; any other top-level kind or element kind is a type
  // error.
  expect_messages({
      {&tags, R"({"a":1})", "invalid type: map, expected a sequence at line 1 column 1"},
      {&tags, R"("a")", "invalid type: string \"a\", expected a sequence at line 1 column 3"},
      {&tags, R"(["a",1])", "invalid type: integer `1`, expected a string at line 1 column 6"},
  });
}

TEST(JsonReaderValue, KeepsNumberKindsAndLetALaterKeyReplaceAnEarlierOne) {
  // The maximum u64 stays unsigned, -5 signed, and 1.5 and -0 floating; the duplicate "k" keeps
  // only its later value, so seven members leave six keys.
  const auto value =
      parse_json_value(R"({"u":18446744073709551615,"s":-5,"f":1.5,"z":-0,"k":1,"k":2,"n":null})");
  ASSERT_TRUE(value.has_value()) << value.error().message;
  EXPECT_TRUE(value->at("u").is_number_unsigned());
  EXPECT_EQ(value->at("u").get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_TRUE(value->at("s").is_number_integer() && !value->at("s").is_number_unsigned());
  EXPECT_EQ(value->at("s").get<std::int64_t>(), -5);
  EXPECT_TRUE(value->at("f").is_number_float());
  EXPECT_TRUE(value->at("z").is_number_float());
  EXPECT_EQ(value->at("k"), 2);
  EXPECT_EQ(value->size(), 6u);
  // dump orders keys by byte value, and -0 prints as -0.0, showing it stayed floating.
  EXPECT_EQ(value->dump(), R"({"f":1.5,"k":2,"n":null,"s":-5,"u":18446744073709551615,"z":-0.0})");

  // Exponents too small to represent read as zero instead of failing, unlike 1e400, which is out
  // of range.
  const auto tiny = parse_json_value("[1e-400,-1e-400]");
  ASSERT_TRUE(tiny.has_value()) << tiny.error().message;
  EXPECT_EQ(tiny->at(0).get<double>(), 0.0);
}

TEST(JsonReaderRecords, EnvelopeInPlaceReadsAsTheCopyingReader) {
  struct Case {
    std::string text;
    bool in_place;  // both texts left as views into the text
  };
  // Escape-free texts stay as views. In the third case a later duplicate "data" replaces an
  // earlier escaped one, so it is still read in place; an escape in either text that is kept
  // forces a copy.
  const Case cases[] = {
      {R"({"data":"c2Vj/+cmV0","nonce":"bm9uY2U="})", true},
      {R"( [ "c2VjcmV0" , "bm9uY2U=" ] )", true},
      {R"({"nonce":"bm9uY2U=","data":"c2Vj\/cmV0","data":"b3RoZXI="})", true},
      {R"({"data":"c2Vj\/cmV0","nonce":"bm9u\u0059"})", false},
      {"{\"data\":\"\xe2\x82\xac\",\"nonce\":\"\"}", false},
      // Errors, each with the copying reader's text.
      {R"({"data":"c2VjcmV0"})", false},
      {R"({"data":"c2VjcmV0","nonce":5})", false},
      {R"({"data":"c2VjcmV0","nonce":"bm9u)", false},
      {"{\"data\":\"a\x01\",\"nonce\":\"\"}", false},
      {"{\"data\":\"\xff\",\"nonce\":\"\"}", false},
      {R"({"data":"\q","nonce":""})", false},
      {R"("c2VjcmV0")", false},
  };
  // Whatever the case, success or failure and the message must match the copying reader, and on
  // success both texts must be equal.
  for (const auto& c : cases) {
    const auto copied = parse_encrypted_data_json(c.text);
    const auto in_place = parse_encrypted_data_json_in_place(c.text);
    ASSERT_EQ(in_place.has_value(), copied.has_value()) << c.text;
    if (!copied) {
      EXPECT_EQ(in_place.error().message, copied.error().message) << c.text;
      continue;
    }
    EXPECT_EQ(in_place->data.text(), copied->data) << c.text;
    EXPECT_EQ(in_place->nonce.text(), copied->nonce) << c.text;
    // True when the view's bytes lie within c.text's own buffer, which shows the text was not
    // copied.
    const auto inside = [&c](std::string_view view) {
      return view.data() >= c.text.data() && view.data() + view.size() <= c.text.data() + c.text.size();
    };
    EXPECT_EQ(!in_place->data.unescaped && inside(in_place->data.text()) && !in_place->nonce.unescaped &&
                  inside(in_place->nonce.text()),
              c.in_place)
        << c.text;
  }
}

TEST(JsonReaderRecords, RoundTripsLargeAndUnusualTexts) {
  // A payload just over 3 MiB with a quote at offset 1000 and a backslash at 2000000 makes the
  // writer escape bytes far into long clean runs.
  std::string big(3 * 1024 * 1024 + 5, 'A');
  big[1000] = '"';
  big[2000000] = '\\';
  // 0x7f is left unescaped by the writer but must still read back unchanged.
  const DocumentData doc{"\xe2\x82\xac.bin", big, 42, "application/octet-stream", "line1\nline2\t\x7f"};
  std::string text;
  write_document_data_json(text, doc);
  const auto back = parse_document_data_json(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, doc);

  const EncryptedData envelope_record{"c2VjcmV0", "bm9uY2U="};
  text.clear();
  write_encrypted_data_json(text, envelope_record);
  EXPECT_EQ(parse_encrypted_data_json(text).value(), envelope_record);

  // All 32 control characters in one username, with slash, backslash and quote in the password,
  // cover every kind of byte the writer escapes.
  const std::string all_controls = [] {
    std::string s;
    for (int c = 0; c < 0x20; ++c) s.push_back(static_cast<char>(c));
    return s;
  }();
  // website absent and notes empty check that a missing optional and an empty one survive the
  // round trip as different values.
  const PasswordData pw{all_controls, "/\\\"", std::nullopt, ""};
  text.clear();
  write_password_data_json(text, pw);
  EXPECT_EQ(parse_password_data_json(text).value(), pw);
}

}  // namespace
}  // namespace velloran::records
