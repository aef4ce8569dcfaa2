// launcher/services/network_settings.h — the netplay pages' small settings
// file ("saves/netplay/network settings"): lines of a key, "=" and a value
// for the lobby URL, the preferred address and the port. UI thread.
#pragma once

#include <string>

namespace qv::launcher::services {

struct NetworkSettingsText {
  std::string lobby_url;       // at most 255 characters
  std::string preferred_ip;    // at most 63
  std::string preferred_port;  // at most 15
};

// The largest file the reader takes; anything longer is not this file.
constexpr long long kNetworkSettingsMaxBytes = 64 * 1024;

// Reads the file over out, key by key: a line is at most 319 characters and
// ends at its first line feed or carriage return; lines without "=" or with
// an empty value and unknown keys are ignored. False when it cannot be read:
// a missing file leaves why empty; an unreadable file, one over 64 KiB or one
// holding a NUL byte puts one sentence naming the file into why (when
// given). Out changes only on success.
bool network_settings_read(const char *path, NetworkSettingsText *out, std::string *why = nullptr);
// Writes the three lines through a temporary sibling and a rename; false on
// failure. A file already there that the reader refuses is kept as
// "<path>.bak" first, so a damaged file is never lost to the rewrite.
bool network_settings_write(const char *path, const NetworkSettingsText &values);

}  // namespace qv::launcher::services
