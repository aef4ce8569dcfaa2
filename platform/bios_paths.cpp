// platform/bios_paths.cpp — finding a BIOS image of the same model as a
// path that names none: the frontend's BIOS choice and the BIOS profile
// reader of the configuration both use it.
#include "platform/bios_paths.h"

#include <cctype>
#include <system_error>

namespace QuorvalenV4 {
namespace {
std::string lower_ascii(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// First regular ".bin"/".rom" file in dir whose model token is token.
std::filesystem::path scan_folder(const std::filesystem::path &dir, const std::string &token) {
  std::error_code ec;
  if (token.empty() || dir.empty() || !std::filesystem::is_directory(dir, ec)) return {};
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    const std::string ext = lower_ascii(it->path().extension().string());
    if (ext != ".bin" && ext != ".rom") continue;
    if (bios_model_token(it->path()) == token) return it->path();
  }
  return {};
}
}  // namespace

std::string bios_model_token(const std::filesystem::path &path) {
  std::string stem = path.stem().string();
  const size_t dash = stem.rfind('-');
  if (dash != std::string::npos) stem = stem.substr(dash + 1);
  for (char &c : stem) c = char(std::toupper(static_cast<unsigned char>(c)));
  return stem;
}

std::filesystem::path resolve_bios_rom(const std::filesystem::path &path) {
  if (path.empty()) return path;
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)) return path;
  const std::string token = bios_model_token(path.filename());
  const std::filesystem::path parent = path.parent_path();
  if (auto found = scan_folder(parent, token); !found.empty()) return found;
  if (auto found = scan_folder(parent / "bios", token); !found.empty()) return found;
  return path;
}
}  // namespace QuorvalenV4
