#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace velloran::testing {

// Sets (or, given nullptr, clears) one environment variable for the holder's
// life and puts the previous value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Points XDG_DATA_HOME at a fresh temporary folder for the holder's life, so
// the app finds its data folder and vault file there.
class TempDataHome {
 public:
  TempDataHome() = default;

  [[nodiscard]] const std::filesystem::path& root() const { return root_.path(); }
  [[nodiscard]] std::filesystem::path data_folder() const { return root() / "Velloran Vault"; }
  [[nodiscard]] std::filesystem::path vault_file() const { return data_folder() / "vault.db"; }

 private:
  // Declared first so that the variable is restored before the folder goes.
  TempFolder root_;
  ScopedEnv data_home_{"XDG_DATA_HOME", root_.path().c_str()};
};

}  // namespace velloran::testing
