#include "records/json_writer.h"

#include <algorithm>
#include <charconv>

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

std::string_view text_of(const std::string& text) { return text; }
std::string_view text_of(const TextInJson& text) { return text.text(); }

// Both document forms, owned texts or views, write the same text.
template <typename Document>
void append_document(std::string& out, const Document& document) {
  // One allocation for the whole text: growing past a 14 MB file_data would
  // copy it again.
  out.reserve(out.size() + text_of(document.filename).size() + text_of(document.file_data).size() +
              text_of(document.mime_type).size() + (document.notes ? text_of(*document.notes).size() : 0) +
              128);
  out.append("{\"filename\":");
  write_json_string(out, text_of(document.filename));
  out.append(",\"file_data\":");
  write_json_string(out, text_of(document.file_data));
  out.append(",\"file_size\":");
  append_integer(out, document.file_size);
  out.append(",\"mime_type\":");
  write_json_string(out, text_of(document.mime_type));
  out.append(",\"notes\":");
  if (document.notes) {
    write_json_string(out, text_of(*document.notes));
  } else {
    out.append("null");
  }
  out.push_back('}');
}

void append_timestamp_string(std::string& out, const Timestamp& t) {
  out.push_back('"');
  append_timestamp(out, t, OffsetStyle::Z);
  out.push_back('"');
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
  out.append("{\"data\":");
  write_json_string(out, data.data);
  out.append(",\"nonce\":");
  write_json_string(out, data.nonce);
  out.push_back('}');
}

void write_tags_json(std::string& out, std::span<const std::string> tags) {
  detail::append_list(out, tags, write_json_string);
}

void write_vault_item_json(std::string& out, const VaultItem& item) {
  TextSpan envelope;
  write_vault_item_json_marking_envelope(out, item, envelope);
}

void write_vault_item_json_marking_envelope(std::string& out, const VaultItem& item, TextSpan& envelope) {
  out.append("{\"id\":");
  write_json_string(out, item.id);
  out.append(",\"title\":");
  write_json_string(out, item.title);
  out.append(",\"item_type\":");
  write_item_type_json(out, item.item_type);
  out.append(",\"encrypted_data\":");
  envelope.offset = out.size();
  write_encrypted_data_json(out, item.encrypted_data);
  envelope.length = out.size() - envelope.offset;
  out.append(",\"created_at\":");
  detail::append_timestamp_string(out, item.created_at);
  out.append(",\"updated_at\":");
  detail::append_timestamp_string(out, item.updated_at);
  out.append(",\"tags\":");
  write_tags_json(out, item.tags);
  out.push_back('}');
}

void write_vault_items_json(std::string& out, std::span<const VaultItem> items) {
  detail::append_list(out, items, write_vault_item_json);
}

void write_note_data_json(std::string& out, const NoteData& note) {
  out.append("{\"content\":");
  write_json_string(out, note.content);
  out.append(note.is_markdown ? ",\"is_markdown\":true}" : ",\"is_markdown\":false}");
}

void write_password_data_json(std::string& out, const PasswordData& password) {
  out.append("{\"username\":");
  write_json_string(out, password.username);
  out.append(",\"password\":");
  write_json_string(out, password.password);
  out.append(",\"website\":");
  detail::append_optional(out, password.website);
  out.append(",\"notes\":");
  detail::append_optional(out, password.notes);
  out.push_back('}');
}

void write_document_data_json(std::string& out, const DocumentData& document) {
  detail::append_document(out, document);
}

void write_document_data_text_json(std::string& out, const DocumentDataText& document) {
  detail::append_document(out, document);
}

void write_vault_stats_json(std::string& out, const VaultStats& stats) {
  out.append("{\"total_items\":");
  detail::append_integer(out, stats.total_items);
  out.append(",\"notes_count\":");
  detail::append_integer(out, stats.notes_count);
  out.append(",\"passwords_count\":");
  detail::append_integer(out, stats.passwords_count);
  out.append(",\"documents_count\":");
  detail::append_integer(out, stats.documents_count);
  out.append(",\"total_storage_bytes\":");
  detail::append_integer(out, stats.total_storage_bytes);
  out.append(",\"last_accessed\":");
  if (stats.last_accessed) {
    detail::append_timestamp_string(out, *stats.last_accessed);
  } else {
    out.append("null");
  }
  out.push_back('}');
}

}  // namespace velloran::records
