// launcher/launcher_model.cpp — see launcher_model.h.
#include "launcher/launcher_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {

void launcher_model_set_source(LauncherModel *model, int player, int kind, int instance_id, const char *name,
                               const char *guid) {
  if (!model) return;
  // An out-of-range player changes the nearest one: -1 writes player 0 and 9 writes player 7.
  const int p = std::clamp(player, 0, kLauncherPlayers - 1);
  if (kind < 0) kind = kLauncherSourceNone;
  if (kind > kLauncherSourceGamepad) kind = kLauncherSourceGamepad;
  model->source_kind[p] = kind;
  if (kind == kLauncherSourceGamepad) {
    model->instance_id[p] = instance_id;
    // The offset keeps 0 free to mean no device, since instance id 0 becomes slot 1.
    model->device_slot[p] = instance_id + 1;
    std::snprintf(model->device_name[p], kLauncherNameSize, "%s", name ? name : "Gamepad");
    std::snprintf(model->guid[p], kLauncherGuidSize, "%s", guid ? guid : "");
  } else {
    // Switching away from a gamepad clears its details, so no old device stays attached to the
    // player.
    model->instance_id[p] = 0;
    model->device_slot[p] = 0;
    model->device_name[p][0] = '\0';
    model->guid[p][0] = '\0';
  }
}

int launcher_model_visible_player_count(const LauncherModel *model) {
  if (!model) return 1;
  const int count = std::clamp(model->player_count, 1, kLauncherPlayers);
  const char *id = launcher_model_profile_id(model);
  // With a count of 5, psx shows 5 players with multitap and 2 without; another profile, or none,
  // shows 5.
  if (count > 2 && id && std::strcmp(id, "psx") == 0) return model->multitap ? count : 2;
  return count;
}

const char *launcher_model_profile_id(const LauncherModel *model) {
  return model && model->profile ? model->profile->id : nullptr;
}
}
