#include "support/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velloran::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velloran-test-XXXXXX").string();
  // mkdtemp fills the six X's in place, so pattern holds the real folder name once it succeeds.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Removal errors are dropped, so the destructor never throws, even when the folder is already
  // gone.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace velloran::testing
