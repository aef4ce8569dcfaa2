#include "frontend/host_services.h"

#include <cctype>
#include <system_error>

__attribute__((weak)) uint64_t s_frame_count;

// The memory module's RAM, referenced weakly so this file links without the
// console core (then there is no RAM and reads answer 0).
extern "C" uint8_t *memory_get_ram_ptr(void) __attribute__((weak));
extern "C" uint32_t memory_get_ram_bytes(void) __attribute__((weak));

extern "C" uint32_t gcs_gate_read_ram(uint32_t address, uint32_t size) {
  if (size == 0 || size > 4 || !memory_get_ram_ptr || !memory_get_ram_bytes) return 0;
  const uint8_t *ram = memory_get_ram_ptr();
  const uint32_t ram_size = memory_get_ram_bytes();
  if (!ram || ram_size == 0) return 0;
  uint32_t value = 0;
  for (uint32_t i = 0; i < size; ++i) value |= uint32_t(ram[(address + i) % ram_size]) << (8 * i);
  return value;
}

extern "C" void sdl_audio_pump_midframe(void) {}

// The least form of the present callback: it only counts the frame. Weak,
// so the host frame of frontend/video replaces it when linked in.
extern "C" __attribute__((weak)) void sdl_vblank_present(void) { ++s_frame_count; }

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
