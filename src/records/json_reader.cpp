/*
 * Reads the fixed records, the item type, tag lists and plain JSON values from text with
 * JsonParser, returning the first recorded error. A record reader points a table of Field entries
 * at the members of a default-constructed record. RecordReader accepts the record as an object
 * keyed by field name or as an array in table order, checks each value's kind against the field's
 * pointer type, and then requires the end of the text. Kind errors go through wrong_kind, which
 * reads the offending value to name it. The envelope and document readers each share one template
 * across two record types.
 */
#include "records/json_reader.h"

#include <array>
#include <span>
#include <variant>

#include "records/json_parser.h"
#include "records/reader_messages.h"

namespace velloran::records {
namespace detail {
namespace {

// Where a field's value goes; the kind of pointer is the kind of value the
// field takes. An optional text is the only kind that may be left out.
using FieldTarget = std::variant<std::string*, bool*, std::optional<std::string>*, std::uint64_t*,
                                 TextInJson*, std::optional<TextInJson>*>;

// Binds a JSON key to the member that receives its value; every field is required except the two
// optional text kinds, which may be absent or null.
struct Field {
  std::string_view name;
  FieldTarget target;

  [[nodiscard]] bool required() const {
    return !std::holds_alternative<std::optional<std::string>*>(target) &&
           !std::holds_alternative<std::optional<TextInJson>*>(target);
  }
};

// Expected-kind phrases for errors: phrase when the record is neither an object nor an array,
// array_phrase when an array is too short.
struct RecordShape {
  std::string_view phrase;        // "struct NoteData"
  std::string_view array_phrase;  // "struct NoteData with 2 elements"
};

// Expected phrase when an item-type object has no key or a second one.
constexpr std::string_view kSingleKey = "map with a single key";

class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : parser_(text) {}

  JsonParser& parser() { return parser_; }

  // Always returns false: either describe_value records a syntax error, or its description becomes
  // an invalid-type error reported just past the described bytes, which for a container is just
  // past its bracket.
  bool wrong_kind(std::string_view expected) {
    std::string unexpected;
    if (!parser_.describe_value(unexpected)) {
      return false;
    }
    return parser_.fail(invalid_type(unexpected, expected));
  }

  // A string, copied out unescaped or, for TextInJson, left in place.
  template <typename Text>
  bool read_text(Text& out) {
    // parse_string must start on a quote, so any other byte is a kind error.
    if (parser_.peek() != '"') {
      return wrong_kind("a string");
    }
    if constexpr (std::is_same_v<Text, TextInJson>) {
      return parser_.parse_string_in_place(out);
    } else {
      return parser_.parse_string(out);
    }
  }

  // Dispatches on the pointer type; each branch checks the value's first byte and sends anything
  // unexpected to wrong_kind.
  bool read_field_value(const Field& field) {
    JsonParser& p = parser_;
    return std::visit(
        [&](auto* target) -> bool {
          using Target = std::remove_pointer_t<decltype(target)>;
          if constexpr (std::is_same_v<Target, std::string> || std::is_same_v<Target, TextInJson>) {
            return read_text(*target);
          } else if constexpr (std::is_same_v<Target, bool>) {
            // The flag is set from the first letter before parse_literal checks the rest of the
            // word.
            if (p.peek() == 't' || p.peek() == 'f') {
              *target = p.peek() == 't';
              return p.parse_literal(*target ? "true" : "false");
            }
            return wrong_kind("a boolean");
          } else if constexpr (std::is_same_v<Target, std::optional<std::string>> ||
                               std::is_same_v<Target, std::optional<TextInJson>>) {
            // null clears an optional text; anything else must be a string.
            if (p.peek() == 'n') {
              target->reset();
              return p.parse_literal("null");
            }
            return read_text(target->emplace());
          } else {
            // Only u64 fields reach here. The number is read whole before its kind is judged: "-1"
            // is an invalid value, while "1.0", "-0" and integers beyond u64 are floats and so an
            // invalid type.
            if (p.peek() != '-' && (p.peek() < '0' || p.peek() > '9')) {
              return wrong_kind("u64");
            }
            JsonNumber number;
            if (!p.parse_number(number)) {
              return false;
            }
            switch (number.kind) {
              case JsonNumber::Kind::Unsigned:
                *target = number.u;
                return true;
              case JsonNumber::Kind::Signed:
                return p.fail(invalid_value(unexpected_signed(number.i), "u64"));
              case JsonNumber::Kind::Float:
                break;
            }
            return p.fail(invalid_type(unexpected_float(number.f), "u64"));
          }
        },
        field.target);
  }

  // A record in its object or array form, then the end of the text.
  bool read_record(std::span<const Field> fields, const RecordShape& shape) {
    JsonParser& p = parser_;
    // Neither form's reader skips leading white space, so it is skipped here.
    p.skip_whitespace();
    const int c = p.peek();
    bool ok = false;
    if (c == '{') {
      ok = read_object(fields);
    } else if (c == '[') {
      ok = read_array(fields, shape);
    } else {
      ok = wrong_kind(shape.phrase);
    }
    return ok && p.finish();
  }

 private:
  bool read_object(std::span<const Field> fields) {
    JsonParser& p = parser_;
    if (!p.enter_container()) {
      return false;
    }
    // Flags are indexed by field position, so a table may hold up to eight fields; the tables in
    // this file hold at most five.
    std::array<bool, 8> seen{};
    std::string key;
    bool more = false;
    for (bool first = true;; first = false) {
      if (!p.next_object_key(first, more)) {
        return false;
      }
      if (!more) {
        break;
      }
      if (!p.parse_string(key)) {
        return false;
      }
      std::size_t index = 0;
      // A linear search; an index equal to fields.size() marks an unknown key.
      while (index < fields.size() && fields[index].name != key) {
        ++index;
      }
      // A repeated known key fails right after the key, before its colon; repeated unknown keys
      // are not tracked.
      if (index < fields.size() && seen[index]) {
        return p.fail(duplicate_field(fields[index].name));
      }
      if (!p.expect_colon()) {
        return false;
      }
      if (index == fields.size()) {
        // Unknown keys are allowed; their values are checked for syntax and depth, then dropped.
        if (!p.skip_value()) {
          return false;
        }
        continue;
      }
      if (!read_field_value(fields[index])) {
        return false;
      }
      seen[index] = true;
    }
    // Missing fields are found only after the closing brace is consumed, so the error points past
    // it.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].required()) {
        return p.fail(missing_field(fields[i].name));
      }
    }
    p.leave_container();
    return true;
  }

  // The array form holds exactly one element per field, in table order.
  bool read_array(std::span<const Field> fields, const RecordShape& shape) {
    JsonParser& p = parser_;
    if (!p.enter_container()) {
      return false;
    }
    bool more = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!p.next_array_element(i == 0, more)) {
        return false;
      }
      if (!more) {
        // i counts the elements read so far, so ["text"] for a two-field record reports length 1.
        return p.fail(invalid_length(i, shape.array_phrase));
      }
      if (!read_field_value(fields[i])) {
        return false;
      }
    }
    // Content where the array should end: a comma before ']' is reported as
    // such, anything else as trailing characters.
    p.skip_whitespace();
    const int c = p.peek();
    if (c == ']') {
      p.advance();
      p.leave_container();
      return true;
    }
    // A comma followed by ']' is a trailing comma; a comma followed by anything else starts an
    // extra element, which is reported as trailing characters.
    if (c == ',') {
      p.advance();
      p.skip_whitespace();
      if (p.peek() < 0) {
        return p.fail("EOF while parsing a list");
      }
      return p.fail_here(p.peek() == ']' ? "trailing comma" : "trailing characters");
    }
    return p.fail_eof_or_here("EOF while parsing a list", "trailing characters");
  }

  JsonParser parser_;
};

// Reads into the record that `fields` point at; the error, if any.
std::optional<ReaderError> read_record_text(std::string_view text, std::span<const Field> fields,
                                            const RecordShape& shape) {
  // TextInJson views in the record point into the caller's text, not into this reader, which ends
  // with the call.
  RecordReader reader(text);
  if (!reader.read_record(fields, shape)) {
    return reader.parser().take_error();
  }
  return std::nullopt;
}

}  // namespace
}  // namespace detail

// Accepts either a bare name string or an object with exactly one key, the name, whose value is
// null. The lambda returns at the first recorded error, which is taken out once below.
std::expected<ItemType, ReaderError> parse_item_type_json(std::string_view text) {
  detail::RecordReader reader(text);
  detail::JsonParser& p = reader.parser();
  const auto read = [&]() -> std::optional<ItemType> {
    p.skip_whitespace();
    std::string name;
    std::optional<ItemType> type;
    if (p.peek() == '"') {
      if (!p.parse_string(name)) return std::nullopt;
      type = item_type_from_name(name);
      if (!type) {
        p.fail(detail::unknown_variant(name));
        return std::nullopt;
      }
    } else if (p.peek() == '{') {
      if (!p.enter_container()) return std::nullopt;
      bool more = false;
      if (!p.next_object_key(true, more)) return std::nullopt;
      if (!more) {
        // An empty object is an invalid value, not a kind error.
        p.fail(detail::invalid_value("map", detail::kSingleKey));
        return std::nullopt;
      }
      if (!p.parse_string(name)) return std::nullopt;
      // As with a bare name, an unknown name fails right after its string, before the colon is
      // read.
      type = item_type_from_name(name);
      if (!type) {
        p.fail(detail::unknown_variant(name));
        return std::nullopt;
      }
      if (!p.expect_colon()) return std::nullopt;
      if (p.peek() == 'n') {
        if (!p.parse_literal("null")) return std::nullopt;
      } else {
        reader.wrong_kind("null");
        return std::nullopt;
      }
      p.skip_whitespace();
      // A second key is reported at its comma.
      if (p.peek() == ',') {
        p.fail_here(detail::invalid_value("map", detail::kSingleKey));
        return std::nullopt;
      }
      if (p.peek() != '}') {
        p.fail_eof_or_here("EOF while parsing an object", "expected `,` or `}`");
        return std::nullopt;
      }
      p.advance();
      p.leave_container();
    } else {
      reader.wrong_kind("string or map");
      return std::nullopt;
    }
    if (!p.finish()) return std::nullopt;
    return type;
  };
  if (auto type = read()) {
    return *type;
  }
  return std::unexpected(p.take_error());
}

namespace {

// Both envelope readers: the same fields and errors, into copies or views.
template <typename Envelope>
std::expected<Envelope, ReaderError> read_envelope(std::string_view text) {
  // The record type decides, through the pointer types in the table, whether text members are
  // copied or kept as views.
  Envelope record;
  const std::array<detail::Field, 2> fields{{{"data", &record.data}, {"nonce", &record.nonce}}};
  if (auto error = detail::read_record_text(
          text, fields, {"struct EncryptedData", "struct EncryptedData with 2 elements"})) {
    return std::unexpected(std::move(*error));
  }
  return record;
}

}  // namespace

std::expected<EncryptedData, ReaderError> parse_encrypted_data_json(std::string_view text) {
  return read_envelope<EncryptedData>(text);
}

std::expected<EncryptedDataText, ReaderError> parse_encrypted_data_json_in_place(std::string_view text) {
  return read_envelope<EncryptedDataText>(text);
}

std::expected<NoteData, ReaderError> parse_note_data_json(std::string_view text) {
  // Table order is also the element order of the array form: content, then is_markdown.
  NoteData record;
  const std::array<detail::Field, 2> fields{
      {{"content", &record.content}, {"is_markdown", &record.is_markdown}}};
  if (auto error =
          detail::read_record_text(text, fields, {"struct NoteData", "struct NoteData with 2 elements"})) {
    return std::unexpected(std::move(*error));
  }
  return record;
}

std::expected<PasswordData, ReaderError> parse_password_data_json(std::string_view text) {
  PasswordData record;
  const std::array<detail::Field, 4> fields{{{"username", &record.username},
                                             {"password", &record.password},
                                             {"website", &record.website},
                                             {"notes", &record.notes}}};
  if (auto error = detail::read_record_text(text, fields,
                                            {"struct PasswordData", "struct PasswordData with 4 elements"})) {
    return std::unexpected(std::move(*error));
  }
  return record;
}

namespace {

// Both document readers: the same fields and errors, into copies or views.
template <typename Document>
std::expected<Document, ReaderError> read_document(std::string_view text) {
  Document record;
  // Table order fixes the five-element array form: filename, file_data, file_size, mime_type,
  // notes.
  const std::array<detail::Field, 5> fields{{{"filename", &record.filename},
                                             {"file_data", &record.file_data},
                                             {"file_size", &record.file_size},
                                             {"mime_type", &record.mime_type},
                                             {"notes", &record.notes}}};
  if (auto error = detail::read_record_text(text, fields,
                                            {"struct DocumentData", "struct DocumentData with 5 elements"})) {
    return std::unexpected(std::move(*error));
  }
  return record;
}

}  // namespace

std::expected<DocumentData, ReaderError> parse_document_data_json(std::string_view text) {
  return read_document<DocumentData>(text);
}

std::expected<DocumentDataText, ReaderError> parse_document_data_json_in_place(std::string_view text) {
  return read_document<DocumentDataText>(text);
}

// "[]" yields an empty list. Each tag is appended before it is read, and a partial list is dropped
// along with the error.
std::expected<std::vector<std::string>, ReaderError> parse_tags_json(std::string_view text) {
  detail::RecordReader reader(text);
  detail::JsonParser& p = reader.parser();
  std::vector<std::string> tags;
  const auto read = [&]() -> bool {
    p.skip_whitespace();
    if (p.peek() != '[') {
      return reader.wrong_kind("a sequence");
    }
    if (!p.enter_container()) return false;
    bool more = false;
    for (bool first = true;; first = false) {
      if (!p.next_array_element(first, more)) return false;
      if (!more) break;
      if (!reader.read_text(tags.emplace_back())) return false;
    }
    p.leave_container();
    return p.finish();
  };
  if (!read()) {
    return std::unexpected(p.take_error());
  }
  return tags;
}

std::expected<nlohmann::json, ReaderError> parse_json_value(std::string_view text) {
  detail::JsonParser parser(text);
  nlohmann::json value;
  // White space is skipped first because parse_value expects to stand on the value's first byte;
  // finish then rejects anything after the value.
  parser.skip_whitespace();
  if (!parser.parse_value(value) || !parser.finish()) {
    return std::unexpected(parser.take_error());
  }
  return value;
}

}  // namespace velloran::records
