// launcher/model/model_gates.h — the PLAY gate and the first-run setup
// gates. The PLAY gate decides whether the game may start from the chosen
// content, disc set, patch and BIOS. The setup gates belong to the setup flow
// a host switches on (build tools, BIOS and disc, with preparation jobs);
// this program leaves setup mode off, so they answer 0 or return early. UI
// thread.
#pragma once

#include <cstdint>

#include "launcher/model/launcher_model.h"

extern "C" {

int launcher_model_can_launch(const LauncherModel *m);
uint8_t launcher_model_can_finish_setup(const LauncherModel *m);
void launcher_model_finish_setup(LauncherModel *m);
uint8_t launcher_model_setup_media_confirm_only(const LauncherModel *m);
uint8_t launcher_model_setup_needs_bios_regen(const LauncherModel *m);
// The reason a BIOS preparation cannot start, or null.
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *m);
int launcher_model_can_start_bios_regen(const LauncherModel *m);
void launcher_model_setup_start_bios_regen(LauncherModel *m);
uint8_t launcher_model_can_advance_toolchain(const LauncherModel *m);
void launcher_model_skip_toolchain_update(LauncherModel *m);
void launcher_model_start_ensure_toolchain(LauncherModel *m);
// The toolchain archive a picker chose: its path is kept and the job message
// cleared (a null model or path does nothing).
void launcher_picked_toolchain(LauncherModel *m, const char *path);
// The generate step: prepare the BIOS, else the tools step, else prepare the
// disc, else return to the previous BIOS choice.
void lm_setup_generate_step(LauncherModel *m);

}  // extern "C"
