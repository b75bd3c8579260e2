#include "records/json_writer.h"

#include <algorithm>
#include <charconv>
#include <concepts>

#include "records/json_scan.h"
#include "text/escape.h"

namespace velloran::records {
namespace detail {
namespace {

void append_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    write_json_string(out, *text);
  } else {
    out.append("null");
  }
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<std::size_t>(result.ptr - buf));
}

// "[", the elements separated by ",", "]".
template <typename Element, typename Writer>
void append_list(std::string& out, std::span<const Element> elements, Writer write) {
  out.push_back('[');
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i != 0) {
      out.push_back(',');
    }
    write(out, elements[i]);
  }
  out.push_back(']');
}

void append_timestamp_string(std::string& out, const Timestamp& t) {
  out.push_back('"');
  append_timestamp(out, t, OffsetStyle::Z);
  out.push_back('"');
}

void append_timestamp_string(std::string& out, const TimestampInText& t) {
  out.push_back('"');
  append_timestamp_read_from(out, t, OffsetStyle::Z);
  out.push_back('"');
}

void append_value(std::string& out, const std::string& text) { write_json_string(out, text); }
void append_value(std::string& out, const std::optional<std::string>& text) { append_optional(out, text); }
void append_value(std::string& out, const TextInJson& text) { write_json_string(out, text.text()); }
void append_value(std::string& out, const std::optional<TextInJson>& text) {
  if (text) {
    write_json_string(out, text->text());
  } else {
    out.append("null");
  }
}
void append_value(std::string& out, bool value) { out.append(value ? "true" : "false"); }

template <std::integral Integer>
requires(!std::same_as<Integer, bool>) void append_value(std::string& out, Integer value) {
  append_integer(out, value);
}

void append_value(std::string& out, const std::optional<Timestamp>& t) {
  if (t) {
    append_timestamp_string(out, *t);
  } else {
    out.append("null");
  }
}

// A value whose written text, inside its quotes, is recorded in `span`.
template <typename Text>
struct Marked {
  const Text& text;
  TextSpan& span;
};

template <typename Text>
void append_value(std::string& out, const Marked<Text>& marked) {
  const std::size_t start = out.size();
  append_value(out, marked.text);
  marked.span = {start + 1, out.size() - start - 2};
}

template <typename Value>
struct Field {
  std::string_view key;
  const Value& value;
};
template <typename Value>
Field(std::string_view, const Value&) -> Field<Value>;

// {"key":value,...}, the keys in the order given: the order that stored
// payloads and replies have always had.
template <typename... Values>
void append_object(std::string& out, const Field<Values>&... fields) {
  char before = '{';
  const auto append_field = [&out, &before](std::string_view key, const auto& value) {
    out.push_back(before);
    before = ',';
    out.push_back('"');
    out.append(key);
    out.append("\":");
    append_value(out, value);
  };
  (append_field(fields.key, fields.value), ...);
  out.push_back('}');
}

// The one layout of an envelope, copied or read in place.
template <typename Text>
void append_envelope(std::string& out, const Text& data, const Text& nonce, EnvelopeSpans& spans) {
  spans.envelope.offset = out.size();
  append_object(out, Field{"data", Marked<Text>{data, spans.data}},
                Field{"nonce", Marked<Text>{nonce, spans.nonce}});
  spans.envelope.length = out.size() - spans.envelope.offset;
}

}  // namespace
}  // namespace detail

void write_json_string(std::string& out, std::string_view text) {
  // Most texts (Base64 above all) need no escape at all: make room once, with
  // some to spare for what follows the string, and copy the clean runs
  // between escapes in bulk.
  if (out.capacity() - out.size() < text.size() + 2) {
    out.reserve(out.size() + text.size() + 64);
  }
  out.push_back('"');
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  while (p < end) {
    // Scan a cache-sized piece and copy it while it is still in cache.
    const char* const piece_end =
        p + std::min<std::size_t>(static_cast<std::size_t>(end - p), detail::kScanPiece);
    const char* stop = detail::find_escape_needed(p, piece_end);
    out.append(p, static_cast<std::size_t>(stop - p));
    if (stop == piece_end) {
      p = piece_end;
      continue;
    }
    text::append_json_escape(out, static_cast<unsigned char>(*stop));
    p = stop + 1;
  }
  out.push_back('"');
}

void write_item_type_json(std::string& out, ItemType type) {
  out.push_back('"');
  out.append(item_type_name(type));
  out.push_back('"');
}

void write_encrypted_data_json(std::string& out, const EncryptedData& data) {
  EnvelopeSpans spans;
  detail::append_envelope(out, data.data, data.nonce, spans);
}

void write_tags_json(std::string& out, std::span<const std::string> tags) {
  detail::append_list(out, tags, write_json_string);
}

void write_vault_item_json(std::string& out, const VaultItem& item) {
  EnvelopeSpans envelope;
  write_vault_item_json_marking_envelope(out, item, envelope);
}

namespace detail {
namespace {

// Both item forms, copied or read in place, through the one writer.
template <typename Item>
void append_item(std::string& out, const Item& item, EnvelopeSpans& envelope) {
  out.append("{\"id\":");
  write_json_string(out, item.id);
  out.append(",\"title\":");
  write_json_string(out, item.title);
  out.append(",\"item_type\":");
  write_item_type_json(out, item.item_type);
  out.append(",\"encrypted_data\":");
  append_envelope(out, item.encrypted_data.data, item.encrypted_data.nonce, envelope);
  out.append(",\"created_at\":");
  append_timestamp_string(out, item.created_at);
  out.append(",\"updated_at\":");
  append_timestamp_string(out, item.updated_at);
  out.append(",\"tags\":");
  write_tags_json(out, item.tags);
  out.push_back('}');
}

}  // namespace
}  // namespace detail

void write_vault_item_json_marking_envelope(std::string& out, const VaultItem& item,
                                            EnvelopeSpans& envelope) {
  detail::append_item(out, item, envelope);
}

void write_vault_item_text_json(std::string& out, const VaultItemText& item) {
  EnvelopeSpans envelope;
  detail::append_item(out, item, envelope);
}

void write_vault_items_json(std::string& out, std::span<const VaultItem> items) {
  detail::append_list(out, items, write_vault_item_json);
}

void write_note_data_json(std::string& out, const NoteData& note) {
  detail::append_object(out, detail::Field{"content", note.content},
                        detail::Field{"is_markdown", note.is_markdown});
}

void write_password_data_json(std::string& out, const PasswordData& password) {
  detail::append_object(out, detail::Field{"username", password.username},
                        detail::Field{"password", password.password},
                        detail::Field{"website", password.website}, detail::Field{"notes", password.notes});
}

void write_document_data_json(std::string& out, const DocumentData& document) {
  // One allocation for the whole text: growing past a 14 MB file_data would
  // copy it again.
  out.reserve(out.size() + document.filename.size() + document.file_data.size() + document.mime_type.size() +
              (document.notes ? document.notes->size() : 0) + 128);
  detail::append_object(
      out, detail::Field{"filename", document.filename}, detail::Field{"file_data", document.file_data},
      detail::Field{"file_size", document.file_size}, detail::Field{"mime_type", document.mime_type},
      detail::Field{"notes", document.notes});
}

void write_document_data_text_json(std::string& out, const DocumentDataText& document) {
  // Sized once, as the copying form: the file data is written straight from
  // the plaintext into the reply.
  out.reserve(out.size() + document.filename.text().size() + document.file_data.text().size() +
              document.mime_type.text().size() + (document.notes ? document.notes->text().size() : 0) + 128);
  detail::append_object(
      out, detail::Field{"filename", document.filename}, detail::Field{"file_data", document.file_data},
      detail::Field{"file_size", document.file_size}, detail::Field{"mime_type", document.mime_type},
      detail::Field{"notes", document.notes});
}

bool is_written_document_data_json(std::string_view text, const DocumentDataText& document) {
  // A text left in place holds only bytes that the writer copies as they
  // are; one read with escapes would be written otherwise.
  if (document.file_data.unescaped) return false;
  const std::string_view data = document.file_data.in_place;
  if (data.data() < text.data() || data.data() + data.size() > text.data() + text.size()) return false;
  // Everything but the file's data is short: written with an empty data
  // text, the whole would be that with the data in the gap.
  DocumentDataText rest = document;
  rest.file_data = {};
  std::string written;
  write_document_data_text_json(written, rest);
  const auto gap = static_cast<std::size_t>(data.data() - text.data());
  return text.size() == written.size() + data.size() && gap <= written.size() &&
         text.substr(0, gap) == std::string_view(written).substr(0, gap) &&
         text.substr(gap + data.size()) == std::string_view(written).substr(gap);
}

void write_vault_stats_json(std::string& out, const VaultStats& stats) {
  detail::append_object(out, detail::Field{"total_items", stats.total_items},
                        detail::Field{"notes_count", stats.notes_count},
                        detail::Field{"passwords_count", stats.passwords_count},
                        detail::Field{"documents_count", stats.documents_count},
                        detail::Field{"total_storage_bytes", stats.total_storage_bytes},
                        detail::Field{"last_accessed", stats.last_accessed});
}

}  // namespace velloran::records
