/*
 * Turns the three creation commands into vault-frame runs. Each decoder reads its command's
 * arguments in a fixed order, stops at the first bad one, and packs the title and a payload record
 * into a NewItem. The shared creation work hands that item, with the command's item type, to the
 * database, which returns the created item's JSON. Because the work returns JsonText, the frame
 * sends that text as the reply without writing it again.
 */
#include <string>
#include <utility>

#include "app/commands/commands.h"
#include "app/commands/vault_frame.h"

namespace velloran::app::commands {

namespace {

// The decoded arguments of one creation: the title and the payload record,
// whose texts are moved out of the arguments, so a large document is never
// copied.
struct NewItem {
  std::string title;
  database::Payload payload;
};

// Arguments are read as title, content, isMarkdown, so the first one missing or malformed is the
// one reported; the content is the field read with take_text, the one the struct comment says is
// moved out.
std::expected<NewItem, ArgError> decode_note(const ConsumingArgs& args) {
  auto title = args.text("title");
  if (!title) return std::unexpected(std::move(title.error()));
  auto content = args.take_text("content");
  if (!content) return std::unexpected(std::move(content.error()));
  auto is_markdown = args.boolean("isMarkdown");
  if (!is_markdown) return std::unexpected(std::move(is_markdown.error()));
  return NewItem{std::move(*title), records::NoteData{std::move(*content), *is_markdown}};
}

// Only the password is read with take_text; website and notes go through optional_text, and an
// error from either read still rejects the call before the vault is touched.
std::expected<NewItem, ArgError> decode_password(const ConsumingArgs& args) {
  auto title = args.text("title");
  if (!title) return std::unexpected(std::move(title.error()));
  auto username = args.text("username");
  if (!username) return std::unexpected(std::move(username.error()));
  auto password = args.take_text("password");
  if (!password) return std::unexpected(std::move(password.error()));
  auto website = args.optional_text("website");
  if (!website) return std::unexpected(std::move(website.error()));
  auto notes = args.optional_text("notes");
  if (!notes) return std::unexpected(std::move(notes.error()));
  return NewItem{std::move(*title), records::PasswordData{std::move(*username), std::move(*password),
                                                          std::move(*website), std::move(*notes)}};
}

// fileSize is decoded as an unsigned integer under the type name u64 and stored beside fileData as
// given; nothing here compares it with the length of fileData.
std::expected<NewItem, ArgError> decode_document(const ConsumingArgs& args) {
  auto title = args.text("title");
  if (!title) return std::unexpected(std::move(title.error()));
  auto filename = args.text("filename");
  if (!filename) return std::unexpected(std::move(filename.error()));
  auto file_data = args.take_text("fileData");
  if (!file_data) return std::unexpected(std::move(file_data.error()));
  auto file_size = args.unsigned_integer("fileSize", "u64");
  if (!file_size) return std::unexpected(std::move(file_size.error()));
  auto mime_type = args.text("mimeType");
  if (!mime_type) return std::unexpected(std::move(mime_type.error()));
  auto notes = args.optional_text("notes");
  if (!notes) return std::unexpected(std::move(notes.error()));
  return NewItem{std::move(*title),
                 records::DocumentData{std::move(*filename), std::move(*file_data), *file_size,
                                       std::move(*mime_type), std::move(*notes)}};
}

// Captures the item type by value, so each command builds its own work; the payload is moved into
// create_item_json, so the NewItem's payload is spent once the work has run, and a database error
// becomes its display text for the reply.
auto creation_work(records::ItemType type) {
  return [type](const database::Database& db, NewItem& item) -> WorkResult<JsonText> {
    auto json = db.create_item_json(item.title, type, std::move(item.payload));
    if (!json) return std::unexpected(json.error().display());
    return JsonText{std::move(*json)};
  };
}

}  // namespace

// The three creations share the frame and the work; only the decoder and the item type passed to
// creation_work differ.
asio::awaitable<void> create_note(AppState& state, Call call) {
  return run_in_vault_frame(state, std::move(call), decode_note, creation_work(records::ItemType::Note));
}

asio::awaitable<void> create_password(AppState& state, Call call) {
  return run_in_vault_frame(state, std::move(call), decode_password,
                            creation_work(records::ItemType::Password));
}

asio::awaitable<void> create_document(AppState& state, Call call) {
  return run_in_vault_frame(state, std::move(call), decode_document,
                            creation_work(records::ItemType::Document));
}

}  // namespace velloran::app::commands
