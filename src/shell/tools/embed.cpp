// Build-time tool: writes a C++ source that carries files inside the
// executable as string literals (fast to compile, no run-time file access).
//
//   velloran-embed assets <out.cpp> <dist-folder>
//       every file under the folder, Brotli-compressed at quality 11, keyed
//       "/" + its path inside the folder, as `embedded::asset_entries()`;
//   velloran-embed blobs <out.cpp> <name>=<file>...
//       each file unchanged, as `std::string_view embedded::<name>()`.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "shell/assets.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A string literal of `bytes`, wrapped every 100 or so source characters.
// Octal escapes always take three digits, so no escape swallows a following
// digit.
void write_literal(std::ostream& out, std::string_view bytes) {
  out << "\"";
  std::size_t column = 0;
  for (unsigned char c : bytes) {
    if (column > 100) {
      out << "\"\n    \"";
      column = 0;
    }
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out << static_cast<char>(c);
      column += 1;
    } else {
      const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                             static_cast<char>('0' + (c & 7))};
      out.write(digits, sizeof digits);
      column += 4;
    }
  }
  out << "\"";
}

constexpr std::string_view kPreamble =
    "// Generated at build time by velloran-embed; do not edit.\n"
    "#include \"shell/embedded.h\"\n\n"
    "namespace velloran::shell::embedded {\n\n";

// An unchanged source is left as it is, with its old time: the build then
// neither compiles it again nor relinks the programs that carry it.
bool write_output(const fs::path& path, const std::string& text) {
  if (std::error_code error; fs::is_regular_file(path, error) && read_file(path) == text) return true;
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

int embed_assets(const fs::path& output, const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::ranges::sort(files);

  std::ostringstream out;
  out << kPreamble << "namespace {\n\n";
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string raw = read_file(files[i]);
    const auto compressed = velloran::shell::compress_brotli(
        std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()), 11);
    if (compressed.empty()) {
      std::cerr << "velloran-embed: cannot compress " << files[i] << "\n";
      return 1;
    }
    keys.push_back("/" + fs::relative(files[i], folder).generic_string());
    out << "// " << keys.back() << ": " << raw.size() << " bytes, " << compressed.size() << " compressed\n";
    out << "constexpr char kAsset" << i << "[] =\n    ";
    write_literal(out, std::string_view(reinterpret_cast<const char*>(compressed.data()), compressed.size()));
    out << ";\n\n";
  }
  out << "std::span<const std::uint8_t> bytes_of(const char* data, std::size_t size) {\n"
         "  return {reinterpret_cast<const std::uint8_t*>(data), size};\n}\n\n"
         "}  // namespace\n\n"
         "std::span<const AssetEntry> asset_entries() {\n"
         "  static const AssetEntry entries[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "      {\"" << keys[i] << "\", bytes_of(kAsset" << i << ", sizeof kAsset" << i << " - 1)},\n";
  }
  out << "  };\n  return entries;\n}\n\n}  // namespace velloran::shell::embedded\n";
  return write_output(output, out.str()) ? 0 : 1;
}

int embed_blobs(const fs::path& output, const std::vector<std::string>& pairs) {
  std::ostringstream out;
  out << kPreamble;
  for (const auto& pair : pairs) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) {
      std::cerr << "velloran-embed: expected <name>=<file>, got " << pair << "\n";
      return 2;
    }
    const std::string name = pair.substr(0, equals);
    const fs::path file = pair.substr(equals + 1);
    if (!fs::is_regular_file(file)) {
      std::cerr << "velloran-embed: no file " << file << "\n";
      return 1;
    }
    const std::string raw = read_file(file);
    out << "std::string_view " << name << "() {\n  static constexpr char bytes[] =\n      ";
    write_literal(out, raw);
    out << ";\n  return {bytes, sizeof bytes - 1};\n}\n\n";
  }
  out << "}  // namespace velloran::shell::embedded\n";
  return write_output(output, out.str()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "assets") {
    if (!fs::is_directory(args[2])) {
      std::cerr << "velloran-embed: no folder " << args[2] << "\n";
      return 1;
    }
    return embed_assets(args[1], args[2]);
  }
  if (args.size() >= 2 && args[0] == "blobs") {
    return embed_blobs(args[1], {args.begin() + 2, args.end()});
  }
  std::cerr << "usage: velloran-embed assets <out.cpp> <folder> | blobs <out.cpp> <name>=<file>...\n";
  return 2;
}
