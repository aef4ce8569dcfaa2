// launcher/launcher_entry.cpp — the entry function. The launcher window is
// not built yet: a run answers 2 at once, which tells the host to continue
// without the launcher.
#include "launcher/launcher_entry.h"

namespace {
int s_preserve_sdl = 0;
}

extern "C" {

int velder_launcher_run_window(const char *, VelderLauncherCSettings *, const VelderLauncherCGameInfo *, const void *,
                               const char *, char *out_path, size_t out_size) {
  if (out_path && out_size) out_path[0] = '\0';
  return kLauncherResultContinue;
}

void velder_launcher_set_preserve_sdl(int preserve) { s_preserve_sdl = preserve ? 1 : 0; }

int velder_launcher_relaunch_exe(char *, size_t) { return 0; }

}  // extern "C"
