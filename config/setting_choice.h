// config/setting_choice.h — a named code of a setting, as settings.toml and
// game.toml's option block spell it.
#pragma once

#include <cstdint>

namespace QuorvalenV4 {

// A named code of a Choice row; `written` marks the name the writer uses.
struct SettingChoice {
  const char *name;
  int32_t code;
  bool written;
};

}  // namespace QuorvalenV4
