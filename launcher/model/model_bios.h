// launcher/model/model_bios.h — the BIOS status and the BIOS choice flow.
//
// The launcher does not judge BIOS images: it asks the host's check, keeps
// the answer as a few flags and one sentence, and runs a small flow around
// it. A picked image the host accepts becomes the BIOS at once; one it
// refuses leaves the choice as it was and says why; one it accepts only
// after a one-time preparation is held pending until the player confirms.
// An empty path means the built-in OpenBIOS. Every accepted change is written
// to the sidecars. UI thread.
#pragma once

#include "launcher/model/launcher_model.h"

extern "C" {

void launcher_model_refresh_bios_status(LauncherModel *m);
// Takes a path without the choice flow.
void launcher_model_set_bios_path(LauncherModel *m, const char *path);
// The choice flow for a picked path ("Use OpenBIOS" passes an empty one).
void launcher_model_request_bios_path(LauncherModel *m, const char *path);
void launcher_model_bios_confirm_accept(LauncherModel *m);
void launcher_model_bios_confirm_cancel(LauncherModel *m);
int launcher_model_bios_applies(const LauncherModel *m);
int launcher_model_bios_missing(const LauncherModel *m);
int launcher_model_bios_blocks_play(const LauncherModel *m);
void launcher_model_bios_play_prompt(LauncherModel *m);
void launcher_model_bios_play_cancel(LauncherModel *m);
void launcher_model_bios_play_use_openbios(LauncherModel *m);
void launcher_model_bios_play_generate(LauncherModel *m);
int launcher_model_bios_prepare_available(const LauncherModel *m);
const char *launcher_model_bios_prepare_title(const LauncherModel *m);
const char *launcher_model_bios_prepare_note(const LauncherModel *m);
const char *launcher_model_bios_prepare_button(const LauncherModel *m);

// A tentative BIOS change (saved previous choice) made final, or undone
// with a status check; both write the sidecars. Used by jobs and setup.
void lm_bios_commit_tentative(LauncherModel *m);
void lm_bios_restore_previous(LauncherModel *m);

}  // extern "C"
