// config/setting_choice.h — named codes of a setting, shared by settings.toml
// and game.toml's option block so both accept and write the same names.
#pragma once

#include <cstdint>
#include <span>

namespace QuorvalenV4 {

// A named code of a Choice row; `written` marks the name the writer uses.
struct SettingChoice {
  const char *name;
  int32_t code;
  bool written;
};

// The choice lists of both files.
extern const std::span<const SettingChoice> kRendererChoices;
extern const std::span<const SettingChoice> kTextureFilterChoices;
extern const std::span<const SettingChoice> kFmvFilterChoices;
extern const std::span<const SettingChoice> kCrtFilterChoices;
extern const std::span<const SettingChoice> kVsyncChoices;

}  // namespace QuorvalenV4
