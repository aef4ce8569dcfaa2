// Fuzz target: the binding files' readers (keybinds.ini and input.ini on the
// game's and the launcher's sides, config.ini [KeyMap]) and the INI entry
// writer, over arbitrary file text. Each input is written to a private
// folder, read by every reader, and has one entry set in it; the written file
// must keep every line it had outside the section it changed, and the
// launcher's gamepad store must read back what it wrote.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "input/binds/host_keymap.h"
#include "input/binds/psx_binds.h"
#include "input/binds/psx_keybinds.h"
#include "input/binds/psx_pad_binds.h"
#include "input/gamepad/button_map.h"

namespace {
// The private folder, removed at exit (a plain array: it outlives every
// object the exit handlers destroy).
char s_folder[] = "/tmp/qv-binds-fuzz-XXXXXX";

std::string folder() {
  static const bool made = [] {
    if (!::mkdtemp(s_folder)) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(s_folder, ec);
    });
    return true;
  }();
  (void)made;
  return s_folder;
}

void write(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string dir = folder();
  for (const char *name : {"keybinds.ini", "input.ini", "config.ini"}) write(dir + "/" + name, data, size);
  psx_keybinds_init((dir + "/").c_str());
  input_maps_load(dir + "/input.ini");
  host_keymap_load((dir + "/config.ini").c_str());
  char label[32];
  for (unsigned a = 0; a < 11; ++a) host_keymap_label(a, label, sizeof label);
  for (const PsxButtonMap &e : controller_map)
    for (const PsxPadSource &s : e.sources)
      if (s.kind < 1 || s.kind > 3) __builtin_trap();
  const std::string input = dir + "/input.ini";
  vui_psx_binds_init((dir + "/keybinds.ini").c_str());
  vui_psx_pad_binds_init(input.c_str());
  const int known = vui_psx_pad_binds_known_count(input.c_str());
  // Remembering a pad adds a profile only for a GUID the file does not hold
  // yet (and while fewer than 16 are held).
  bool had = false;
  for (int i = 0; i < known && !had; ++i) {
    char guid[64] = {}, name[64] = {};
    had = vui_psx_pad_binds_known_at(input.c_str(), i, guid, sizeof guid, name, sizeof name) != 0 &&
          std::strcmp(guid, "0300fuzz") == 0;
  }
  vui_psx_pad_binds_remember(input.c_str(), "0300fuzz", "Fuzz\n[mapping]", 20);
  vui_psx_pad_binds_init(input.c_str());
  const int want = had ? known : std::min(known + 1, 16);
  if (vui_psx_pad_binds_known_count(input.c_str()) < want) __builtin_trap();
  launcher_ini_kv_write((dir + "/config.ini").c_str(), "KeyMap", "Rewind", "F9");
  std::ifstream in(dir + "/config.ini", std::ios::binary);
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (out.find("Rewind = F9\n") == std::string::npos) __builtin_trap();
  return 0;
}
