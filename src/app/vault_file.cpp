#include "app/vault_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/os_error.h"

namespace velloran::app::detail {

bool path_exists(const std::filesystem::path& path) {
  struct stat attributes {};
  return ::stat(path.c_str(), &attributes) == 0;
}

std::expected<void, std::string> create_empty_vault_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  ::close(fd);
  return {};
}

std::expected<void, std::string> remove_vault_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

}  // namespace velloran::app::detail
