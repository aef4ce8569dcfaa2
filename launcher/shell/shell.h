// launcher/shell/shell.h — the launcher's drawing shell as its own files see
// one another: the mod-commit job of a running loop, and the page, modal and
// panel entry points (the images, gamepads and layout flags the pages share
// with the screens are launcher/kit/page_state.h's).
//
// Everything here lives on the launcher's UI thread, for one run of the
// window loop (the job). Pages are drawn whole every frame from the model and
// change it only through launcher_model_ operations; a modal opens when its
// model flag is set.
#pragma once

#include <cstddef>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"
#include "launcher/screens/mods_page.h"

// ---- The mod commit job ---------------------------------------------------------------------

extern LauncherModCommitJob *s_launch_commit;
// Whether a mod commit is in flight (modals and captures wait for it).
bool shell_commit_running();

// ---- Pages, panels and modals ---------------------------------------------------------------

// One frame of the main window: header, rule, the current view's body,
// footer and every modal.
void draw_ui(LauncherModel *model, const LauncherTheme *theme, int window_width);
void draw_dashboard(LauncherModel *model, const LauncherTheme *theme, int window_width);
void draw_footer(LauncherModel *model, const LauncherTheme *theme);
void draw_settings(LauncherModel *model, const LauncherTheme *theme);
void panel_game_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_game_panel(LauncherModel *model, const LauncherTheme *theme, bool fill);
void draw_verdict_block(LauncherModel *model, const LauncherTheme *theme, float width);
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme *theme);
// The wizard's console kind from the host's system name: 1 PlayStation,
// 2 Game Boy Advance, 3 Super Nintendo, 0 any other.
int setup_console_kind(const char *system_name);
// The progress modal's status line cut to two lines of the given width,
// ending in "…" when it was cut (out: at least 260 bytes). Inside a frame.
void setup_status_fit(const char *status, float width, char *out, size_t size);

// The sentence a disabled PLAY shows on hover, the first rule that applies;
// false when the content's verdict and detail say it instead.
bool play_blocked_reason(const LauncherModel *model, char *out, size_t size);
// The play action as the footer runs it when PLAY fires (also reachable
// without a frame, for the commit rules).
void footer_play(LauncherModel *model);
