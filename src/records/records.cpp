/*
 * Maps item kinds to their names and back; item_type_name holds the only name table and the
 * reverse lookup scans it.
 */
#include "records/records.h"

namespace velloran::records {

const char* item_type_name(ItemType type) {
  switch (type) {
    case ItemType::Note:
      return "Note";
    case ItemType::Password:
      return "Password";
    case ItemType::Document:
      return "Document";
  }
  // A value outside the three enumerators is named "Note".
  return "Note";
}

std::optional<ItemType> item_type_from_name(std::string_view name) {
  for (const ItemType type : {ItemType::Note, ItemType::Password, ItemType::Document}) {
    if (name == item_type_name(type)) {
      return type;
    }
  }
  return std::nullopt;
}

}  // namespace velloran::records
