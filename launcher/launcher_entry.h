// launcher/launcher_entry.h — the launcher library's entry function as the
// host calls it, once before the game boots, with the records of
// launcher_records.h.
#pragma once

#include <cstddef>

#include "launcher/launcher_records.h"

extern "C" {

enum {
  kLauncherResultPlay = 0,      // out_path holds the content to boot
  kLauncherResultQuit = 1,
  kLauncherResultContinue = 2,  // no launcher: the picker self-test ran, or the window failed
  kLauncherResultRebuilt = 3,   // play after a relaunch request (velder_launcher_relaunch_exe)
};

// Runs the launcher and writes the edited settings back into settings. A
// null title uses "Launcher"; reserved is ignored; settings, info and
// rom_path may be null.
int velder_launcher_run_window(const char *title, VelderLauncherCSettings *settings,
                               const VelderLauncherCGameInfo *info, const void *reserved, const char *rom_path,
                               char *out_path, size_t out_size);
// Nonzero: closing the launcher window leaves SDL initialised for the host.
void velder_launcher_set_preserve_sdl(int preserve);
// The program to start instead of this one after a run that returned 3; 1
// with the path copied (truncated to size), else 0.
int velder_launcher_relaunch_exe(char *buffer, size_t size);

}  // extern "C"
