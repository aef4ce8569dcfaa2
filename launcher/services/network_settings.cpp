// launcher/services/network_settings.cpp — see network_settings.h.
#include "launcher/services/network_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/fs.h"

namespace qv::launcher::services {
namespace {

// Reads and writes a small file of key and value lines. The reader loads the whole file within a
// size limit, rejects what cannot be settings text and lets parse fill a copy that replaces the
// caller's values only at the end. The writer first runs the reader on the existing file, to
// decide whether that file must be set aside before the new one is published.
constexpr size_t kLineMax = 319, kUrlMax = 255, kAddressMax = 63, kPortMax = 15;

void parse(const std::string &bytes, NetworkSettingsText *out) {
  std::istringstream in(bytes);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line = raw.substr(0, kLineMax);
    line = line.substr(0, line.find_first_of("\r\n"));
    const size_t eq = line.find('=');
    // A line such as "preferred_ip=" is passed over, so the value already in out stays. Keys are
    // compared without trimming, and a repeated key takes its last value.
    if (eq == std::string::npos || eq + 1 == line.size()) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "lobby_url") out->lobby_url = value.substr(0, kUrlMax);
    else if (key == "preferred_ip") out->preferred_ip = value.substr(0, kAddressMax);
    else if (key == "preferred_port") out->preferred_port = value.substr(0, kPortMax);
  }
}

}  // namespace

bool network_settings_read(const char *path, NetworkSettingsText *out, std::string *why) {
  if (why) why->clear();
  if (!path || !out) return false;
  std::error_code ec;
  // Leaves why empty, which is how network_settings_write tells a missing file from a refused one.
  if (!std::filesystem::exists(path, ec)) return false;
  const auto fail = [&](const char *what) {
    if (why) *why = std::string("The network settings file ") + path + " " + what + "; it was left as it is.";
    return false;
  };
  // Through the regular-file reader: a FIFO or a device under this name
  // would otherwise hold the launcher's frame until something wrote to it.
  std::FILE *in = qv::platform::open_regular_file(path);
  if (!in) return fail(errno == EINVAL ? "is not a regular file" : "cannot be read");
  std::string bytes;
  char chunk[4096];
  bool too_large = false;
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
    bytes.append(chunk, n);
    // Checked after each chunk, so an oversized file is not read to its end. Exactly 65,536 bytes
    // still pass.
    if (bytes.size() > static_cast<size_t>(kNetworkSettingsMaxBytes)) {
      too_large = true;
      break;
    }
  }
  // Must be asked before fclose, which ends the stream's life.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (too_large) return fail("is larger than 64 KiB");
  if (failed) return fail("cannot be read");
  if (std::memchr(bytes.data(), '\0', bytes.size())) return fail("holds binary data, not settings lines");
  // Starts from the caller's values, so keys absent from the file keep them.
  NetworkSettingsText read = *out;
  parse(bytes, &read);
  *out = read;
  return true;
}

bool network_settings_write(const char *path, const NetworkSettingsText &v) {
  if (!path) return false;
  NetworkSettingsText old;
  std::string why;
  // The values in old are not used; only the refusal counts. If the rename fails, nothing is
  // written and the refused file stays in place.
  if (!network_settings_read(path, &old, &why) && !why.empty()) {
    std::error_code ec;
    std::filesystem::rename(path, std::string(path) + ".bak", ec);
    if (ec) return false;
  }
  std::ostringstream text;
  text << "lobby_url=" << v.lobby_url << "\npreferred_ip=" << v.preferred_ip << "\npreferred_port=" << v.preferred_port
       << "\n";
  return qv::platform::publish_file(path, text.str()) == qv::platform::Publish::kOk;
}

}  // namespace qv::launcher::services
