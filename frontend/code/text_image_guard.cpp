#include "frontend/code/text_image_guard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/log.h"
#include "disc/iso_reader.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "runtime/include/psx_code_tracking.h"

namespace {

constexpr long kExeHeaderBytes = 2048;
constexpr size_t kSystemCnfMax = 2047;
// A boot file name longer than this is cut here.
constexpr size_t kBootNameMax = 64;

// The image this module handed the memory layer last. The layer reads it
// until another one replaces it, so it is freed only then (each boot of a
// session arms the guard again).
uint8_t *s_armed_image = nullptr;

// The text of a local PS-X EXE, or null (a file of the header alone has none).
uint8_t *read_local_text(const char *path, uint32_t *length) {
  if (!path || !path[0]) return nullptr;
  // game.toml names the file: only a regular file is read, so a FIFO in its
  // place cannot hold the boot.
  FILE *f = qv::platform::open_regular_file(path);
  if (!f) return nullptr;
  uint8_t *text = nullptr;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > kExeHeaderBytes && std::fseek(f, kExeHeaderBytes, SEEK_SET) == 0) {
      const size_t n = static_cast<size_t>(size - kExeHeaderBytes);
      text = static_cast<uint8_t *>(std::malloc(n));
      if (text && std::fread(text, 1, n, f) == n) {
        *length = static_cast<uint32_t>(n);
      } else {
        std::free(text);
        text = nullptr;
      }
    }
  }
  std::fclose(f);
  return text;
}

// The part after the last '/' or '\'.
std::string file_name_part(const std::string &path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// The boot file SYSTEM.CNF names: the text after the first "cdrom:" (in any
// case) and its separators, up to the ";1" or the end of the line.
std::string boot_file_from_system_cnf(PS1::ISOReader &disc) {
  char text[kSystemCnfMax + 1];
  const uint64_t n = disc.ReadFile("SYSTEM.CNF", reinterpret_cast<uint8_t *>(text), kSystemCnfMax);
  if (n == 0) return {};
  const std::string cnf(text, static_cast<size_t>(n));
  size_t at = qv::platform::lower_ascii(cnf).find("cdrom:");
  if (at == std::string::npos) return {};
  at += 6;
  while (at < cnf.size() && (cnf[at] == '\\' || cnf[at] == '/')) ++at;
  std::string name;
  for (; at < cnf.size() && name.size() <= kBootNameMax; ++at) {
    const char c = cnf[at];
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
    name += c;
  }
  return file_name_part(name);
}

// The text of disc file name, or null.
uint8_t *read_disc_text(PS1::ISOReader &disc, const std::string &name, uint32_t *length) {
  PS1::ISOFileEntry entry;
  if (name.empty() || !disc.FindFile(name, &entry) || entry.size <= static_cast<uint32_t>(kExeHeaderBytes))
    return nullptr;
  auto *whole = static_cast<uint8_t *>(std::malloc(entry.size));
  if (!whole) return nullptr;
  const uint64_t n = disc.ReadFile(name, whole, entry.size);
  uint8_t *text = nullptr;
  if (n > static_cast<uint64_t>(kExeHeaderBytes)) {
    const size_t len = static_cast<size_t>(n - kExeHeaderBytes);
    text = static_cast<uint8_t *>(std::malloc(len));
    if (text) {
      std::memcpy(text, whole + kExeHeaderBytes, len);
      *length = static_cast<uint32_t>(len);
    }
  }
  std::free(whole);
  return text;
}

}  // namespace

using qv::frontend::code::read_text_image;
using qv::frontend::code::TextImage;

TextImage qv::frontend::code::read_text_image(const char *exe_path, const char *disc_path) {
  TextImage image;
  if ((image.bytes = read_local_text(exe_path, &image.length))) return image;
  if (!disc_path || !disc_path[0]) return image;
  PS1::ISOReader disc;
  if (!disc.Open(disc_path)) return image;
  std::string name = exe_path && exe_path[0] ? file_name_part(exe_path) : std::string();
  PS1::ISOFileEntry entry;
  if (name.empty() || !disc.FindFile(name, &entry)) {
    const std::string boot = boot_file_from_system_cnf(disc);
    if (!boot.empty() && disc.FindFile(boot, &entry)) name = boot;
  }
  if ((image.bytes = read_disc_text(disc, name, &image.length))) image.disc_name = name;
  return image;
}

void arm_text_image_guard(const char *exe_path, uint32_t load_address, const char *disc_path) {
  const TextImage image = read_text_image(exe_path, disc_path);
  if (!image.bytes) {
    psx_log_out(
        "quorvalen: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) — native text dispatch will "
        "be conservative\n");
    return;
  }
  dirty_ram_register_text_image(load_address & 0x1FFFFFFFu, image.bytes, image.length);
  if (dirty_ram_text_image() != image.bytes) {
    std::free(image.bytes);  // refused (an address beyond RAM): the previous image stays in use
    psx_log_out("quorvalen: WARNING: text image guard NOT armed (0x%08X lies beyond RAM)\n", load_address);
    return;
  }
  std::free(s_armed_image);
  s_armed_image = image.bytes;
  if (image.disc_name.empty())
    psx_log_out("quorvalen: text image guard armed (0x%08X..0x%08X, local EXE)\n", load_address,
                load_address + image.length);
  else
    psx_log_out("quorvalen: text image guard armed (0x%08X..0x%08X, disc %s)\n", load_address,
                load_address + image.length, image.disc_name.c_str());
}
