// launcher/services/network_settings.h — the netplay pages' small settings
// file ("saves/netplay/network settings"): lines of a key, "=" and a value
// for the lobby URL, the preferred address and the port. UI thread.
#pragma once

#include <string>

struct NetworkSettingsText {
  std::string lobby_url;       // at most 255 characters
  std::string preferred_ip;    // at most 63
  std::string preferred_port;  // at most 15
};

// Reads the file over out, key by key: a line is at most 319 characters and
// ends at its first line feed or carriage return; lines without "=" or with
// an empty value and unknown keys are ignored. False when it cannot be read.
bool network_settings_read(const char *path, NetworkSettingsText *out);
// Writes the three lines through a temporary sibling and a rename; false on failure.
bool network_settings_write(const char *path, const NetworkSettingsText &values);
