// launcher/model/model_patch.h — ROM patches of the cartridge profiles: the
// player picks an IPS, IPS32 or BPS file, the launcher applies it in memory
// to the verified ROM, checks the result and publishes it into the host's
// cache folder under a name made of the source and patch digests; and the
// MSU-1 variant of a ROM written from the host's IPS patch. The PlayStation
// profile offers neither. Outcomes are sentences in rom_patch_status_text.
#pragma once

#include <cstddef>

#include "launcher/model/launcher_model.h"

extern "C" {

void launcher_model_set_rom_patch(LauncherModel *m, const char *path);
void launcher_model_clear_rom_patch(LauncherModel *m);
void launcher_model_toggle_rom_patch(LauncherModel *m);
// 1 on success or when patching does not apply; 0 with the sentence set.
int launcher_model_prepare_rom_patch(LauncherModel *m);
void launcher_model_apply_msu1_patch(LauncherModel *m);
void launcher_model_skip_msu1_patch(LauncherModel *m);
void safe_copy(char *destination, size_t size, const char *text);

}  // extern "C"
