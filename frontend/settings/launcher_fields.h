// frontend/settings/launcher_fields.h — the fields of the launcher's settings
// record (launcher/launcher_records.h) that show a setting, each in its
// settings row's launcher unit (config/settings_table.h). Filling the record
// before the launcher runs and reading it back, the launcher's quality rows and
// the in-game menu host's records all walk this one list: the constant
// kFields of launcher_fields.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "launcher/launcher_records.h"

struct LauncherField {
  int32_t *(*field)(VelderLauncherCSettings &);
  const char *setting;
  bool shown_only = false;  // a second field showing the same value; it does not come back
};

std::span<const LauncherField> launcher_fields();
// The field that shows a setting (the first, where a second one shows it
// too); nullptr when the record has none.
int32_t *launcher_field(VelderLauncherCSettings &rec, std::string_view setting);
const int32_t *launcher_field(const VelderLauncherCSettings &rec, std::string_view setting);
