#include "launcher/launcher_records.h"

namespace {
int s_preserve_sdl = 0;
}

extern "C" void launcher_profile_apply(VelderLauncherCGameInfo *info) {
  if (!info) return;
  info->system_name = "PLAYSTATION";
  info->profile_id = "psx";
  info->media_noun = "disc";
}

extern "C" void velder_launcher_set_preserve_sdl(int preserve) { s_preserve_sdl = preserve ? 1 : 0; }
extern "C" int velder_launcher_preserve_sdl(void) { return s_preserve_sdl; }
