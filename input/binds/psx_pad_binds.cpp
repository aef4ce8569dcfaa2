// input/binds/psx_pad_binds.cpp — the PSX description of the gamepad mapping
// store.
#include "input/binds/psx_pad_binds.h"

namespace {

// The index in this table is the row number, and entry i belongs with entry i of kPsxPadDefaults,
// so the two must be reordered together. The order is not that of kRows in button_map.cpp: row 4
// is triangle here and cross there, so the tables can be matched by name but not by number.
constexpr const char *kPsxPadKeyName[] = {
    "up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1", "r2",
    "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right",
};

// Source tokens in the grammar that parse_token in button_map.cpp reads, where a trailing sign
// gives an axis direction: "lefty-" is stick up because SDL's Y axis grows downward. Each input
// has the same default in kRows there, so changing one table alone makes them disagree.
constexpr const char *kPsxPadDefaults[] = {
    "dpup",      "dpdown",     "dpleft", "dpright", "y",       "b",       "a",       "x",
    "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger", "leftstick", "rightstick", "start", "back",
    "lefty-",    "lefty+",     "leftx-", "leftx+",  "righty-", "righty+", "rightx-", "rightx+",
};

constexpr const char *kPsxLegacyProbes[] = {"ls_", "rs_", nullptr};

// The dead zone is in raw axis units: 3277 of 32767 is about 10 percent, matching the 10 in
// kPsxPadSpec.
constexpr const char kPsxSeed[] =
    "; Quorvalen input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

}  // namespace

extern "C" {

// Filled by position, so the values must follow the member order of PadBindSpec. The 24 must equal
// the length of both tables, since the pointers carry none. A namespace-scope const has internal
// linkage by default; the header's extern declaration makes this one linkable elsewhere.
const PadBindSpec kPsxPadSpec = {kPsxPadKeyName, kPsxPadDefaults, 24, 4, 10, 9, kPsxSeed, kPsxLegacyProbes, 0};

// This and the functions below only add the spec; other arguments and results pass through
// unchanged and unchecked.
void vui_psx_pad_binds_init(const char *path) { vui_pad_binds_init(&kPsxPadSpec, path); }
void vui_psx_pad_binds_label(const char *path, const char *guid, int row, char *out, int out_size) {
  vui_pad_binds_label(&kPsxPadSpec, path, guid, row, out, out_size);
}
int vui_psx_pad_binds_set(const char *path, const char *guid, int row, int kind, int code, int direction) {
  return vui_pad_binds_set(&kPsxPadSpec, path, guid, row, kind, code, direction);
}
int vui_psx_pad_binds_reset(const char *path, const char *guid) { return vui_pad_binds_reset(&kPsxPadSpec, path, guid); }
int vui_psx_pad_binds_remember(const char *path, const char *guid, const char *device_name, int deadzone) {
  return vui_pad_binds_remember(&kPsxPadSpec, path, guid, device_name, deadzone);
}
int vui_psx_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                   int deadzone) {
  return vui_pad_binds_save_profile(&kPsxPadSpec, path, guid, name, name_custom, deadzone);
}
int vui_psx_pad_binds_rename(const char *path, const char *guid, const char *name) {
  return vui_pad_binds_rename(&kPsxPadSpec, path, guid, name);
}
int vui_psx_pad_binds_delete(const char *path, const char *guid) {
  return vui_pad_binds_delete(&kPsxPadSpec, path, guid);
}
int vui_psx_pad_binds_known_count(const char *path) { return vui_pad_binds_known_count(&kPsxPadSpec, path); }
int vui_psx_pad_binds_known_at(const char *path, int index, char *out_guid, int guid_size, char *out_name,
                               int name_size) {
  return vui_pad_binds_known_at(&kPsxPadSpec, path, index, out_guid, guid_size, out_name, name_size);
}
void vui_psx_pad_binds_name(const char *path, const char *guid, char *out, int out_size) {
  vui_pad_binds_name(&kPsxPadSpec, path, guid, out, out_size);
}
int vui_psx_pad_binds_name_is_custom(const char *path, const char *guid) {
  return vui_pad_binds_name_is_custom(&kPsxPadSpec, path, guid);
}
int vui_psx_pad_binds_deadzone(const char *path, const char *guid) {
  return vui_pad_binds_deadzone(&kPsxPadSpec, path, guid);
}

}  // extern "C"
