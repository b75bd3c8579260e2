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
  return "Note";
}

}  // namespace velloran::records
