// launcher/window/launcher_input.cpp — see launcher_input.h. SDL2's game
// controller API stands in for SDL3's gamepads: buttons 0..20 exist, so the
// design's buttons 21..25 are never pressed.
#include "launcher/window/launcher_input.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

struct OpenGamepad {
  int32_t instance_id;
  SDL_GameController *pad;  // null: a free slot
  int32_t gyro_enabled;
};
// Filled by the poll and emptied by the poll or the shutdown. A slot is found by SDL's instance
// id, never by device index, because indices shift when a gamepad is unplugged.
OpenGamepad s_open[kLauncherOpenGamepads];

constexpr int kButtons = 26;
constexpr int kAxes = 6;

OpenGamepad *slot_of(int instance_id) {
  for (OpenGamepad &slot : s_open)
    if (slot.pad && slot.instance_id == instance_id) return &slot;
  return nullptr;
}

// The sensor is switched off while the handle is still valid. Resetting the slot afterwards is
// what marks it free, since a null pad means exactly that.
void close_slot(OpenGamepad &slot) {
  if (slot.gyro_enabled) SDL_GameControllerSetSensorEnabled(slot.pad, SDL_SENSOR_GYRO, SDL_FALSE);
  SDL_GameControllerClose(slot.pad);
  slot = OpenGamepad{};
}

// When SDL cannot open the device the slot stays free, so the next poll tries again.
void open_into(OpenGamepad &slot, int device_index, const LauncherGamepadInfo &row) {
  SDL_GameController *pad = SDL_GameControllerOpen(device_index);
  if (!pad) return;
  slot = OpenGamepad{row.instance_id, pad, 0};
  char *mapping = SDL_GameControllerMapping(pad);
  std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
               static_cast<unsigned>(row.instance_id), row.name[0] ? row.name : "Gamepad",
               row.guid[0] ? row.guid : "unknown", mapping ? mapping : "");
  // SDL allocates the mapping text for the caller, so it is freed here with SDL's own function.
  SDL_free(mapping);
}

// Writes the row only when a reading succeeds; the poll has zeroed the row, so gyro_valid is 0
// otherwise.
void read_gyro(OpenGamepad &slot, int gyro, LauncherGamepadInfo &row) {
  if (!gyro) {
    if (slot.gyro_enabled) SDL_GameControllerSetSensorEnabled(slot.pad, SDL_SENSOR_GYRO, SDL_FALSE);
    slot.gyro_enabled = 0;
    return;
  }
  // The flag is set only once SDL confirms the sensor is on. A failed attempt is therefore
  // repeated on the next poll, and a sensor already on is not switched again.
  if (!slot.gyro_enabled && SDL_GameControllerHasSensor(slot.pad, SDL_SENSOR_GYRO) &&
      SDL_GameControllerSetSensorEnabled(slot.pad, SDL_SENSOR_GYRO, SDL_TRUE) == 0)
    slot.gyro_enabled = 1;
  float data[3];
  if (slot.gyro_enabled && SDL_GameControllerGetSensorData(slot.pad, SDL_SENSOR_GYRO, data, 3) == 0) {
    row.gyro_valid = 1;
    row.gyro_z = data[2];
  }
}

}  // namespace

extern "C" {

// Works in two passes: the first lists devices, opens new ones and reads their gyro; the second
// closes the slots that were not listed. A row is filled even when its gamepad could not be opened
// or no slot was free.
int launcher_input_poll(LauncherGamepadInfo *rows, int max_rows, int gyro) {
  if (!rows || max_rows < 1) return 0;
  if (max_rows > kLauncherOpenGamepads) max_rows = kLauncherOpenGamepads;
  std::memset(rows, 0, sizeof *rows * static_cast<size_t>(max_rows));
  int filled = 0;
  // Without the game controller subsystem no device is listed, and the second pass then closes
  // whatever is still open.
  const int devices = SDL_WasInit(SDL_INIT_GAMECONTROLLER) ? SDL_NumJoysticks() : 0;
  for (int i = 0; i < devices && filled < max_rows; ++i) {
    // Plain joysticks without a controller mapping are skipped and use up no row.
    if (!SDL_IsGameController(i)) continue;
    LauncherGamepadInfo &row = rows[filled++];
    row.instance_id = SDL_JoystickGetDeviceInstanceID(i);
    const char *name = SDL_GameControllerNameForIndex(i);
    std::snprintf(row.name, sizeof row.name, "%s", name ? name : "Gamepad");
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), row.guid, sizeof row.guid);
    OpenGamepad *slot = slot_of(row.instance_id);
    if (!slot) {
      for (OpenGamepad &free_slot : s_open)
        if (!free_slot.pad) {
          open_into(free_slot, i, row);
          slot = free_slot.pad ? &free_slot : nullptr;
          break;
        }
    }
    if (slot) read_gyro(*slot, gyro, row);
  }
  // A gamepad no longer listed is closed.
  for (OpenGamepad &slot : s_open) {
    if (!slot.pad) continue;
    bool listed = false;
    // Listed means present in this call's rows. With max_rows 2 and three gamepads connected, the
    // third has no row and a slot it held is closed.
    for (int r = 0; r < filled; ++r) listed |= rows[r].instance_id == slot.instance_id;
    if (!listed) close_slot(slot);
  }
  return filled;
}

int launcher_input_gamepad_at_rest(int instance_id) {
  OpenGamepad *slot = slot_of(instance_id);
  if (!slot) return 1;
  if (launcher_input_gamepad_button_mask(instance_id)) return 0;
  for (int a = 0; a < kAxes; ++a) {
    const int v = SDL_GameControllerGetAxis(slot->pad, static_cast<SDL_GameControllerAxis>(a));
    // SDL axes run from -32768 to 32767: 7999 still counts as rest, 8000 does not.
    if (v > kLauncherRestAxisLimit || v < -kLauncherRestAxisLimit) return 0;
  }
  return 1;
}

uint32_t launcher_input_gamepad_button_mask(int instance_id) {
  OpenGamepad *slot = slot_of(instance_id);
  if (!slot) return 0;
  uint32_t mask = 0;
  // Both bounds are needed: SDL's own count keeps the query to buttons it knows, and 26 keeps the
  // shift inside the 32-bit mask.
  for (int b = 0; b < kButtons && b < SDL_CONTROLLER_BUTTON_MAX; ++b)
    if (SDL_GameControllerGetButton(slot->pad, static_cast<SDL_GameControllerButton>(b))) mask |= 1u << b;
  return mask;
}

// Closes the handles through SDL, so it has to run before SDL itself is shut down.
void launcher_input_shutdown(void) {
  for (OpenGamepad &slot : s_open)
    if (slot.pad) close_slot(slot);
}

}  // extern "C"
