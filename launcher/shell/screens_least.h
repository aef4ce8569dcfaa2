// launcher/shell/screens_least.h — the launcher screens as the shell uses
// them: every page is built now (launcher/screens/screens.h,
// settings_panels.h and mods_page.h; launcher/netplay/), so this header only
// gathers the first two for the shell's files. UI thread.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"
