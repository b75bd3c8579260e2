#pragma once

#include <filesystem>
#include <string_view>

namespace velloran::testing {

// A fresh private folder under the system's temporary folder, removed with
// all it holds when the holder goes. Throws when none can be made.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // A path inside the folder; nothing is created.
  [[nodiscard]] std::filesystem::path file(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace velloran::testing
