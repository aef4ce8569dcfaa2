// Fuzz target: the netplay network settings reader over an arbitrary file.
// A file it takes yields bounded fields that write and read back the same;
// a file it refuses gets one sentence, and the write that follows keeps it
// whole as the ".bak" sibling.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "launcher/services/network_settings.h"
#include "tests/fuzz/fuzz_scratch_file.h"

using qv::launcher::services::network_settings_read;
using qv::launcher::services::network_settings_write;
using qv::launcher::services::NetworkSettingsText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &file = fuzz_scratch_file("netsettings", ".txt");
  const std::string input(reinterpret_cast<const char *>(data), size);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
  std::remove((file + ".bak").c_str());
  NetworkSettingsText text{"keep", "", ""};
  std::string why;
  const bool ok = network_settings_read(file.c_str(), &text, &why);
  if (ok != why.empty()) __builtin_trap();
  if (text.lobby_url.size() > 255 || text.preferred_ip.size() > 63 || text.preferred_port.size() > 15) __builtin_trap();
  if (!ok && text.lobby_url != "keep") __builtin_trap();
  if (!network_settings_write(file.c_str(), text)) __builtin_trap();
  if (!ok) {
    std::ifstream kept(file + ".bak", std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(kept), {}) != input) __builtin_trap();
  }
  NetworkSettingsText again{"", "", ""};
  if (!network_settings_read(file.c_str(), &again, &why)) __builtin_trap();
  // Values holding a line break cannot survive; everything else does.
  const auto plain = [](const std::string &v) { return v.find_first_of("\r\n") == std::string::npos; };
  if (plain(text.lobby_url) && plain(text.preferred_ip) && plain(text.preferred_port) &&
      (again.lobby_url != text.lobby_url || again.preferred_ip != text.preferred_ip ||
       again.preferred_port != text.preferred_port))
    __builtin_trap();
  return 0;
}
