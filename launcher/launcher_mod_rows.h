// launcher/launcher_mod_rows.h — what the launcher's mod pages use of the
// mod provider table (mods/mod_launcher_provider.h declares the table and
// its row records): the option types by name.
#pragma once

#include "launcher/launcher_records.h"

// The provider gives the first three; the launcher also edits text options.
enum { kModOptionBoolean = 0, kModOptionChoice = 1, kModOptionInteger = 2, kModOptionText = 3 };
