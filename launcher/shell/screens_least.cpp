// launcher/shell/screens_least.cpp — the launcher screens in their least
// form (see screens_least.h).
//
// Index: other pages; mods, moderation and emoji.
#include "launcher/shell/screens_least.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_controls.h"
#include "launcher/model/model_media.h"
#include "launcher/shell/pick_requests.h"
#include "launcher/shell/shell.h"
#include "launcher/shell/shell_layout.h"
#include "launcher/shell/shell_theme.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_widgets.h"

// ---- Other pages -----------------------------------------------------------------------------------


void draw_mod_features(LauncherModel *, const LauncherTheme *theme) {
  // The model goes unused, but theme is read at once and must not be null.
  shell_text(shell_color(theme->text_dim), "No mod features are offered.");
}

void draw_mod_packages(LauncherModel *, const LauncherTheme *theme) {
  shell_text(shell_color(theme->text_dim), "No mod packages are installed.");
}

// ---- Mods, moderation and emoji ----------------------------------------------------------------------

bool mod_commit_launch(LauncherModel *m) {
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  // No provider, or one without a commit operation, counts as success. A null model also ends
  // here, because it gives a null p, so the lines below can use m freely.
  if (!p || !p->commit) return true;
  // Success returns without touching status_text, so an earlier message stays.
  if (p->commit(p->user, launcher_model_effective_rom_path(m))) return true;
  const char *error = p->error ? p->error(p->user) : nullptr;
  // A missing error operation, a null text and an empty text all end in the fixed message. Passing
  // the text through "%s" keeps a percent sign in it literal, and overlong text is cut to fit
  // status_text.
  std::snprintf(m->status_text, sizeof m->status_text, "%s", error && error[0] ? error : "The mod operation failed.");
  return false;
}
