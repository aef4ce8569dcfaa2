// launcher/services/network_settings.cpp — see network_settings.h.
#include "launcher/services/network_settings.h"

#include <cstdio>
#include <fstream>

#include "platform/fs.h"

namespace {

constexpr size_t kLineMax = 319, kUrlMax = 255, kAddressMax = 63, kPortMax = 15;

}  // namespace

bool network_settings_read(const char *path, NetworkSettingsText *out) {
  if (!path || !out) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line = raw.substr(0, kLineMax);
    line = line.substr(0, line.find_first_of("\r\n"));
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq + 1 == line.size()) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "lobby_url") out->lobby_url = value.substr(0, kUrlMax);
    else if (key == "preferred_ip") out->preferred_ip = value.substr(0, kAddressMax);
    else if (key == "preferred_port") out->preferred_port = value.substr(0, kPortMax);
  }
  return true;
}

bool network_settings_write(const char *path, const NetworkSettingsText &v) {
  if (!path) return false;
  const std::string temp = std::string(path) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "lobby_url=" << v.lobby_url << "\npreferred_ip=" << v.preferred_ip << "\npreferred_port=" << v.preferred_port
        << "\n";
    if (!out.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (platform::fsync_path(temp) && platform::replace_file(temp, path)) return true;
  std::remove(temp.c_str());
  return false;
}
