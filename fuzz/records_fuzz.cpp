// Every text reader of the records on the same input. Beyond "no crash, no
// sanitizer report", each reading that succeeds must survive a write and a
// second read unchanged, errors must carry their position, and the value
// tree must hold only valid UTF-8 (the backup writer dumps it strictly).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "records/json_reader.h"
#include "records/json_value.h"
#include "records/json_writer.h"
#include "records/timestamp.h"

namespace {

using namespace velloran::records;

// Stops the run with std::abort on the first broken property, after naming it on stderr, so the
// input that broke it counts as a crash.
void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

// Only a failed read is checked: its message must contain " at line ". A successful result passes
// without a check.
template <typename Result>
void require_position(const Result& result) {
  if (!result) {
    require(result.error().message.find(" at line ") != std::string::npos,
            "text reader error has a position");
  }
}

// Parses, writes the record, then parses the written text again; the two records must compare
// equal. Inputs the parser rejects only need a positioned error.
template <typename Record, typename Parse, typename Write>
void round_trip(std::string_view text, Parse parse, Write write) {
  const auto first = parse(text);
  require_position(first);
  if (!first) return;
  std::string written;
  write(written, *first);
  const auto second = parse(written);
  require(second.has_value() && *second == *first, "record reads back the same after writing");
}

// Runs both the strict and the lenient time reader. Each success must be in range, and its text in
// both offset styles must read back equal through both readers.
void check_timestamps(std::string_view text) {
  for (const auto& parsed : {parse_rfc3339(text), parse_datetime_lenient(text)}) {
    if (!parsed) {
      require(!parsed.error().empty(), "time error has a description");
      continue;
    }
    require(parsed->nanos < 1'000'000'000u, "nanoseconds in range");
    require(parsed->seconds >= kMinTimestampSeconds && parsed->seconds <= kMaxTimestampSeconds,
            "instant in range");
    // Both offset spellings must read back equal under both readers, so a written time is never
    // one the strict reader refuses.
    for (const OffsetStyle style : {OffsetStyle::Z, OffsetStyle::PlusZero}) {
      const std::string written = format_timestamp(*parsed, style);
      require(parse_rfc3339(written) == *parsed, "written time reads back strictly");
      require(parse_datetime_lenient(written) == *parsed, "written time reads back leniently");
    }
  }
}

void check_value(std::string_view text) {
  auto value = parse_json_value(text);
  require_position(value);
  if (!value) return;
  std::string dumped;
  try {
    // The strict error handler makes dump throw on a string that is not valid UTF-8; the catch
    // turns that into a property failure.
    dumped = value->dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    require(false, "value tree holds valid UTF-8 only");
  }
  const auto again = parse_json_value(dumped);
  require(again.has_value() && *again == *value, "dumped value reads back the same");

  (void)vault_items_from_value(*value);
  (void)encrypted_data_from_value(*value);
  (void)item_type_from_value(*value);
  // An item built from the tree must survive a value round trip, and its JSON writer must give
  // text the value reader accepts.
  const auto item = vault_item_from_value(*value);
  if (item) {
    const auto back = vault_item_from_value(vault_item_to_value(*item));
    require(back.has_value() && *back == *item, "item value reads back the same");
    std::string written;
    write_vault_item_json(written, *item);
    require(parse_json_value(written).has_value(), "written item is JSON");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Each reader gets the same raw bytes, so one input can exercise every record shape.
  round_trip<EncryptedData>(text, parse_encrypted_data_json, write_encrypted_data_json);
  round_trip<NoteData>(text, parse_note_data_json, write_note_data_json);
  round_trip<PasswordData>(text, parse_password_data_json, write_password_data_json);
  round_trip<DocumentData>(text, parse_document_data_json, write_document_data_json);
  round_trip<ItemType>(text, parse_item_type_json, write_item_type_json);
  round_trip<std::vector<std::string>>(
      text, parse_tags_json,
      [](std::string& out, const std::vector<std::string>& tags) { write_tags_json(out, tags); });
  check_value(text);
  check_timestamps(text);

  // Any bytes as a string: written, then read back the same, unless they are
  // not UTF-8, which the reader must then say.
  std::string quoted = "[";
  // Wrapping the quoted string in brackets makes it a one-element tag list, so the tags reader can
  // read it back.
  write_json_string(quoted, text);
  quoted.push_back(']');
  const auto back = parse_tags_json(quoted);
  if (back) {
    require(back->size() == 1 && back->front() == text, "string reads back the same");
  } else {
    // The only failure allowed is the reader's invalid-code-point message, raised by non-UTF-8
    // bytes.
    require(back.error().message.starts_with("invalid unicode code point"),
            "only bad UTF-8 fails to read back");
  }
  return 0;
}
