/*
 * Checks the JSON writers, which append a record's text to a caller's string, and pins their
 * output byte for byte. written() runs one writer into a fresh string. Output is read back with
 * the readers to prove round trips, the in-place document reader must write the copying reader's
 * text, and the spans marked while writing an item are checked against the bytes they should
 * cover.
 */
#include "records/json_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "records/json_reader.h"

namespace velloran::records {
namespace {

// Fits any writer called as writer(std::string&, const Record&); the fresh string holds only this
// record's text.
template <typename Record, typename Writer>
std::string written(const Record& record, Writer writer) {
  std::string out;
  writer(out, record);
  return out;
}

TEST(JsonString, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x0b\x1f", R"("\u0001\u000b\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"a/b", R"("a/b")"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91\""},
      // Bytes that are not UTF-8 pass through unchanged as well.
      {"\xff\xc3", "\"\xff\xc3\""},
  };
  for (const Case& c : cases) {
    // The prefix shows the writer appends rather than replacing what the string already holds.
    std::string out = "prefix:";
    write_json_string(out, c.text);
    EXPECT_EQ(out, "prefix:" + c.json) << c.json;
  }
}

TEST(JsonString, FindsAnEscapeAtEveryPositionOfALongRun) {
  // Clean runs are scanned in blocks of 64, 16 and 8 bytes and then byte by
  // byte; a special byte must be found at any offset, and what follows it kept.
  for (std::size_t at = 0; at < 150; ++at) {
    // 150 offsets times 5 specials give 750 round trips, each read back through the tag reader;
    // the two-byte entry replaces a single x, so that text is one byte longer.
    for (const std::string special : {"\"", "\\", "\n", "\x1f", "\xc3\xa9"}) {
      std::string text(150, 'x');
      text.replace(at, 1, special);
      std::string out;
      write_json_string(out, text);
      const auto back = parse_tags_json("[" + out + "]");
      ASSERT_TRUE(back.has_value()) << back.error().message;
      ASSERT_EQ(back->at(0), text) << "special byte at " << at;
    }
  }
}

TEST(JsonString, AgreesWithTheValueWriterForEveryAsciiCharacterAndUtf8) {
  // Backups are written through the value form; both writers must give the
  // same text for the same string.
  std::string text;
  for (int c = 0; c < 0x80; ++c) {
    text.push_back(static_cast<char>(c));
  }
  text += "\xc3\xa9/\xf0\x9f\x94\x91";
  std::string ours;
  write_json_string(ours, text);
  // With ensure_ascii off, both writers leave non-ASCII bytes raw; the indent of 2 has no effect
  // on a lone string.
  EXPECT_EQ(nlohmann::json(text).dump(2, ' ', false), ours);
}

TEST(NoteDataJson, WritesSpecialCharactersEscapedAndReadsThemBack) {
  const NoteData note{"say \"hi\" \\ now\n\x01 caf\xc3\xa9", true};
  const std::string text = written(note, write_note_data_json);
  EXPECT_EQ(text, "{\"content\":\"say \\\"hi\\\" \\\\ now\\n\\u0001 caf\xc3\xa9\",\"is_markdown\":true}");
  const auto back = parse_note_data_json(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, note);
}

TEST(PasswordDataJson, WritesAbsentOptionalsAsNullAndEmptyOnesAsEmptyStrings) {
  // Absent optionals are written as null and never left out, so every password object has all four
  // members.
  EXPECT_EQ(written(PasswordData{"ann", "pw", std::nullopt, "n"}, write_password_data_json),
            R"({"username":"ann","password":"pw","website":null,"notes":"n"})");
  EXPECT_EQ(written(PasswordData{"", "", "", std::nullopt}, write_password_data_json),
            R"({"username":"","password":"","website":"","notes":null})");
}

// A document's reply is written from the payload read in place: it must be the
// copying reader's text byte for byte, escapes and odd payloads included.
TEST(DocumentDataJson, InPlaceReadWritesTheCopyingReadersText) {
  // Each case either reads in both readers or fails in both; the successes include reordered
  // members, escapes, duplicate keys and the maximum file size.
  const std::string cases[] = {
      R"({"filename":"a.txt","file_data":"QQ==","file_size":1,"mime_type":"text/plain","notes":null})",
      R"( {"notes":"n\"q\\","mime_type":"","file_size":0,"file_data":"Q\/Q=","filename":"a\tb"} )",
      R"(["x.bin","plain text, not Base64: \u0001\u001f","7","",null])",
      "{\"filename\":\"\xe2\x82\xac.txt\",\"file_data\":\"caf\xc3\xa9\",\"file_size\":18446744073709551615,"
      "\"mime_type\":\"m\",\"notes\":\"\xf0\x9f\x94\x92\",\"unknown\":[1,{}]}",
      R"({"filename":"a","file_data":"b","file_size":2,"mime_type":"c"})",
      R"({"filename":"a","file_data":"first","file_data":"second","file_size":2,"mime_type":"c","notes":""})",
      // Errors, each with the copying reader's text.
      R"({"filename":"a","file_data":"b","mime_type":"c","notes":null})",
      R"({"filename":"a","file_data":"b","file_size":-1,"mime_type":"c","notes":null})",
      R"({"filename":"a","file_data":"b","file_size":1,"mime_type":"c","notes":5})",
      R"({"filename":"a","file_data":"b\q","file_size":1,"mime_type":"c","notes":null})",
      "{\"filename\":\"a\",\"file_data\":\"\xff\",\"file_size\":1,\"mime_type\":\"c\",\"notes\":null}",
  };
  for (const auto& text : cases) {
    const auto copied = parse_document_data_json(text);
    const auto in_place = parse_document_data_json_in_place(text);
    ASSERT_EQ(in_place.has_value(), copied.has_value()) << text;
    if (!copied) {
      EXPECT_EQ(in_place.error().message, copied.error().message) << text;
      continue;
    }
    // Comparing written text instead of records checks that in-place views, escaped or not, write
    // exactly what decoded strings would.
    EXPECT_EQ(written(*in_place, write_document_data_text_json), written(*copied, write_document_data_json))
        << text;
  }
}

// A stored plaintext may stand for the document's reply only when it is that
// text byte for byte; any other layout or escaping must be written afresh.
TEST(DocumentDataJson, TellsExactlyWhenATextIsTheWrittenTextOfWhatItReads) {
  // A text counts as written only when the writer would produce it exactly, so any escape the
  // writer does not use, extra whitespace, reordering, an extra or missing member, or the array
  // form makes it differ.
  const std::string cases[] = {
      R"({"filename":"a.txt","file_data":"QQ==","file_size":1,"mime_type":"text/plain","notes":null})",
      R"({"filename":"","file_data":"","file_size":0,"mime_type":"","notes":""})",
      R"({"filename":"q\"b\\t\u0001","file_data":"QQ==","file_size":1,"mime_type":"","notes":"x\ny"})",
      "{\"filename\":\"\xe2\x82\xac\",\"file_data\":\"QQ==\",\"file_size\":1,\"mime_type\":\"\",\"notes\":"
      "null}",
      R"({"filename":"a","file_data":"Q\/Q=","file_size":1,"mime_type":"","notes":null})",
      R"({"filename":"a","file_data":"\u0051Q==","file_size":1,"mime_type":"","notes":null})",
      R"({"filename":"\u0061","file_data":"QQ==","file_size":1,"mime_type":"","notes":null})",
      R"({"filename":"a","file_data":"QQ==","file_size":1,"mime_type":"","notes":null} )",
      R"( {"filename":"a","file_data":"QQ==","file_size":1,"mime_type":"","notes":null})",
      R"({"filename":"a","file_data":"QQ==","file_size":1,"mime_type":"","notes":null,"x":1})",
      R"({"filename":"a","file_data":"QQ==","file_size":1,"mime_type":""})",
      R"({"file_data":"QQ==","filename":"a","file_size":1,"mime_type":"","notes":null})",
      R"({"filename":"a","file_data": "QQ==","file_size":1,"mime_type":"","notes":null})",
      R"(["a","QQ==",1,"",null])",
      R"({"filename":"","file_data":"x","file_size":0,"mime_type":"x","notes":"x"})",
  };
  int written_forms = 0;
  for (const auto& text : cases) {
    const auto read = parse_document_data_json_in_place(text);
    ASSERT_TRUE(read.has_value()) << text << ": " << read.error().message;
    // The reference answer comes from writing the record and comparing texts, and the checker must
    // agree case by case.
    const bool is_written = written(*read, write_document_data_text_json) == text;
    written_forms += is_written ? 1 : 0;
    EXPECT_EQ(is_written_document_data_json(text, *read), is_written) << text;
  }
  // The five written forms are the first four cases and the last one, whose repeated "x" texts
  // still count.
  EXPECT_EQ(written_forms, 5);
  // Views into another text never stand for this one.
  const auto canonical = parse_document_data_json_in_place(cases[0]).value();
  // The same bytes at another address do not qualify: the check goes by where the views point, not
  // only by their content.
  const std::string copy = cases[0];
  EXPECT_FALSE(is_written_document_data_json(copy, canonical));
}

TEST(DocumentDataJson, WritesFileSizeOverTheWholeUnsignedRange) {
  // File size starts at zero with notes absent, then goes to the maximum u64 with notes present,
  // covering both ends of the range and both notes forms.
  DocumentData doc{"a.txt", "QQ==", 0, "", std::nullopt};
  EXPECT_EQ(written(doc, write_document_data_json),
            R"({"filename":"a.txt","file_data":"QQ==","file_size":0,"mime_type":"","notes":null})");
  doc.file_size = std::numeric_limits<std::uint64_t>::max();
  doc.notes = "x";
  const std::string text = written(doc, write_document_data_json);
  EXPECT_EQ(
      text,
      R"({"filename":"a.txt","file_data":"QQ==","file_size":18446744073709551615,"mime_type":"","notes":"x"})");
  const auto back = parse_document_data_json(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, doc);
}

TEST(VaultStatsJson, WritesSignedCountsAndNullWhenNothingWasAccessed) {
  EXPECT_EQ(written(VaultStats{}, write_vault_stats_json),
            R"({"total_items":0,"notes_count":0,"passwords_count":0,"documents_count":0,)"
            R"("total_storage_bytes":0,"last_accessed":null})");
  // The int64 minimum is written exactly, and 500000000 ns prints as .500, trimmed to three
  // fraction digits.
  const VaultStats stats{3, 1, -1, std::numeric_limits<std::int64_t>::min(), 7, Timestamp{0, 500000000}};
  EXPECT_EQ(written(stats, write_vault_stats_json),
            R"({"total_items":3,"notes_count":1,"passwords_count":-1,"documents_count":-9223372036854775808,)"
            R"("total_storage_bytes":7,"last_accessed":"1970-01-01T00:00:00.500Z"})");
}

// Item creation writes an item with empty envelope texts and then puts the
// sealed texts where the spans say: a span that misses its text by a byte
// stores an envelope that no longer opens.
TEST(VaultItemJson, MarksTheEnvelopeAndItsTextsWhereTheyAreWritten) {
  struct Case {
    const char* title;
    EncryptedData envelope;
  };
  const Case cases[] = {
      {"plain", {"", ""}},
      {"quotes \"and\" \\ escapes\n", {"ZGF0YQ==", "bm9uY2U="}},
      {"", {"a+/b", ""}},
      {"\x01", {"", "AAAAAAAAAAAAAAAA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const VaultItem item{"id", c.title, ItemType::Note, c.envelope, Timestamp{0, 0}, Timestamp{0, 0}, {"t"}};
    // The six-byte prefix shows that span offsets count from the start of the whole string, not
    // from where the item begins; the empty envelope texts check zero-length spans.
    std::string out = "prefix";
    EnvelopeSpans spans;
    write_vault_item_json_marking_envelope(out, item, spans);
    // Marking must not change the text: it equals the plain item writer's output.
    EXPECT_EQ(out.substr(6), written(item, write_vault_item_json));
    const auto at = [&out](TextSpan span) { return out.substr(span.offset, span.length); };
    EXPECT_EQ(at(spans.envelope), written(c.envelope, write_encrypted_data_json));
    EXPECT_EQ(at(spans.data), c.envelope.data);
    EXPECT_EQ(at(spans.nonce), c.envelope.nonce);
  }
}

TEST(VaultItemJson, WritesEveryFieldInDeclarationOrder) {
  // 123456000 ns prints as .123456, six digits, because its last three are zero.
  const VaultItem item{"id-1",
                       "My \"bank\"",
                       ItemType::Password,
                       {"ZGF0YQ==", "bm9uY2U="},
                       Timestamp{1710072000, 0},
                       Timestamp{1710072000, 123456000},
                       {"work", "a/b"}};
  const std::string expected =
      R"({"id":"id-1","title":"My \"bank\"","item_type":"Password",)"
      R"("encrypted_data":{"data":"ZGF0YQ==","nonce":"bm9uY2U="},)"
      R"("created_at":"2024-03-10T12:00:00Z","updated_at":"2024-03-10T12:00:00.123456Z","tags":["work","a/b"]})";
  EXPECT_EQ(written(item, write_vault_item_json), expected);

  // Items are joined by commas without spaces, and an empty list writes [].
  std::string list;
  const VaultItem items[] = {item, item};
  write_vault_items_json(list, items);
  EXPECT_EQ(list, "[" + expected + "," + expected + "]");
  list.clear();
  write_vault_items_json(list, {});
  EXPECT_EQ(list, "[]");
}

TEST(ColumnJson, WritesItemTypesEnvelopesAndTagLists) {
  // Item types are written as bare quoted names, the string form the reader also accepts.
  for (const auto& [type, text] :
       {std::pair{ItemType::Note, "\"Note\""}, std::pair{ItemType::Password, "\"Password\""},
        std::pair{ItemType::Document, "\"Document\""}}) {
    EXPECT_EQ(written(type, write_item_type_json), text);
  }
  EXPECT_EQ(written(EncryptedData{"d", "n"}, write_encrypted_data_json), R"({"data":"d","nonce":"n"})");
  std::string tags;
  write_tags_json(tags, {});
  EXPECT_EQ(tags, "[]");
  tags.clear();
  // The quote inside the second tag must come out escaped within the list.
  const std::string two[] = {"x", "y\"z"};
  write_tags_json(tags, two);
  EXPECT_EQ(tags, R"(["x","y\"z"])");
}

}  // namespace
}  // namespace velloran::records
