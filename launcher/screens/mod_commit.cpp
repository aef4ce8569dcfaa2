// launcher/screens/mod_commit.cpp — PLAY's commit of the mod selection for
// the chosen disc, on the launcher thread: the provider resolves the
// selection for the effective disc and fixes the content plan the game
// session will use; a BIOS that no longer verifies refuses the launch too.
#include <cstdio>

#include "launcher/screens/mods_page.h"

bool mod_commit_launch(LauncherModel *m) {
  if (!m) return true;
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  if (p && p->commit && !p->commit(p->user, launcher_model_effective_rom_path(m))) {
    mod_report_failure(m);
    return false;
  }
  if (!mod_refresh_bios(m) || m->bios_ok) return true;
  std::snprintf(m->status_text, sizeof m->status_text, "%s", m->bios_status_text);
  return false;
}
