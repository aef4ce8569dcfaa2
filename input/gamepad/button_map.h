// input/gamepad/button_map.h — gamepad button maps (input.ini) and the conversion of
// a gamepad's sticks into the console's 8-bit stick bytes.
//
// Each of the pad's 24 inputs (in the order up, down, left, right, cross,
// circle, square, triangle, l1, r1, l2, r2, l3, r3, start, select, ls_up,
// ls_down, ls_left, ls_right, rs_up, rs_down, rs_left, rs_right) has a list
// of host sources, any of which presses it: a gamepad button, or an axis
// beyond +threshold or -threshold. Button and axis numbers are SDL's game
// controller numbers (buttons 0 a .. 14 d-pad right, up to 20; 21 to 25 are
// never pressed; axes 0 left X, 1 left Y, 2 right X, 3 right Y, 4 and 5 the
// triggers). The left-stick inputs also press the d-pad on a digital pad;
// both stick groups drive the sticks. Main thread only; evaluation walks the
// lists and SDL's cached state without allocating.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "input/gamepad/host_player.h"

struct _SDL_GameController;

enum PsxPadSourceKind : int {
  kPadSourceButton = 1,   // the button numbered index is down
  kPadSourceAxisPos = 2,  // the axis numbered index is above +threshold
  kPadSourceAxisNeg = 3,  // ... below -threshold
};

struct PsxPadSource {
  int kind;
  int index;
  bool operator==(const PsxPadSource &o) const { return kind == o.kind && index == o.index; }
};

struct PsxButtonMap {
  uint16_t pad_bit;                   // active-low bit this input clears; 0 none
  const char *name;                   // the input's name in input.ini
  std::vector<PsxPadSource> sources;  // any active one presses the input
  uint16_t digital_bit;               // cleared too while the sticks are not analog
};

constexpr int kPsxPadInputs = 24;
using PsxPadMap = std::array<PsxButtonMap, kPsxPadInputs>;

// The default map and the per-gamepad maps keyed by lowercase GUID text.
extern PsxPadMap controller_map;
extern std::unordered_map<std::string, PsxPadMap> controller_maps_by_guid;

extern "C" {
// Stick threshold in raw units (0..32767; 3277 about 10 % of full scale) and
// the anti-dead-zone the controller settings give.
extern int controller_deadzone;
extern int controller_anti_deadzone;

// Rebuilds the maps from input.ini beside the executable (created with the
// default text when missing), then reloads the keyboard binds from
// keybinds.ini beside it. Beside the executable means the folder of the file
// that runs (/proc/self/exe), whatever program_path says; program_path
// serves only when the kernel cannot tell.
void load_input_config(const char *program_path);
// The radial dead-zone conversion of one stick (x, y signed 16-bit) into two
// bytes centred at 0x80.
void psx_stick_to_dualshock(int x, int y, int deadzone, int anti_deadzone, uint8_t *out_x, uint8_t *out_y);
}

// The maps' reader on a given file: defaults first, then the file's lines; a
// missing file is created with the default text, an unreadable one leaves
// the defaults. Does not touch the keyboard binds.
void input_maps_load(const std::string &path);
// Every list of the default map back to its built-in sources; the
// per-gamepad maps are dropped.
void input_maps_reset_defaults();
// The text written for a missing input.ini.
const char *input_ini_default_text();

// The per-gamepad map of the player's device GUID, else the default map.
const PsxPadMap &controller_map_for(const PlayerInput &player);
// The active-low button word of a gamepad through a map (bits 0..15; 0xFFFFFFFF
// without a gamepad). With sticks_analog only the triggers among the axes
// press, and the digital bits stay up. excluded: buttons withheld (bit n =
// button n). deadzone above 0 overrides controller_deadzone.
int controller_pad_buttons(const PsxPadMap &map, _SDL_GameController *gamepad, bool sticks_analog, int deadzone,
                           uint32_t excluded);
bool controller_mapped_dpad_active(const PlayerInput &player, _SDL_GameController *gamepad, int deadzone);
// Player 1's sticks (the gamepad must be open): analog when a stick's four
// entries hold exactly its natural axes, else full deflections of whatever
// the entries name.
void pad_sticks_for(const PlayerInput &player, uint8_t sticks[4]);

std::vector<PsxPadSource> parse_source_list(const std::string &text);
// Replaces the default map's list of the named input; unknown names do nothing.
void apply_sources_to_map(const std::string &name, const std::string &text);
