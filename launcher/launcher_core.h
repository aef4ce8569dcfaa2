// launcher/launcher_core.h — the pre-game launcher as the frontend calls it.
//
// The launcher window is not built yet: velder_launcher_run_window answers 2
// at once, which tells the caller to continue without the launcher. The
// verify records are the results of the host's BIOS and disc check callbacks,
// laid out as the launcher reads them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct VelderLauncherCSettings;
struct VelderLauncherCGameInfo;

// Result of the host's BIOS check callback.
struct VelderLauncherCBiosVerify {
  uint32_t usable;
  uint32_t mismatch;  // not the SCPH-1001 image
  char status[160];
  uint32_t needs_preparation;  // a known retail image whose module is not built yet
  uint32_t reserved;
};

// Result of the host's disc check callback.
struct VelderLauncherCDiscVerify {
  char serial[16];
  char region[8];
  uint32_t iso_header;
  uint32_t verdict;  // 1 good, 2 caution, 3 bad
  uint32_t track_count;
  uint32_t netplay_ok;
  char fingerprint[65];
  char netplay_text[160];
};

enum {
  kLauncherResultPlay = 0,
  kLauncherResultQuit = 1,
  kLauncherResultContinue = 2,  // self-test or window failure: go on without the launcher
  kLauncherResultRebuilt = 3,
};

// Runs the launcher window once. Returns one of the results above; with play
// the chosen disc path is in result (capacity bytes).
int velder_launcher_run_window(const char *title, VelderLauncherCSettings *settings, VelderLauncherCGameInfo *info,
                               const char *exe_dir, const char *disc_path, char *result, size_t capacity);

// When PSX_LAUNCHER_BOOT_TIMING or LNG_BOOT_TIMING is set, writes
// "[boot-timing] +<since previous> ms  total <since first> ms  <stage>" to
// standard error; otherwise does nothing.
void launcher_boot_timing_mark(const char *stage);
}
