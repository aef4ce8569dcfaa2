// input/binds/console_pad_binds.cpp — the SNES and N64 descriptions of the
// gamepad mapping store.
#include <cstring>
#include <string>

#include "input/binds/binds_file.h"
#include "input/binds/console_binds.h"

namespace {

// The position in this table is the row number the SNES calls take, and kSnesPadDefaults must keep
// the same order. Select and start come before the face buttons here, unlike in the launcher's
// order.
constexpr const char *kSnesPadKeyName[] = {"up", "down", "left", "right", "select", "start",
                                           "a",  "b",    "x",    "y",     "l",      "r"};
// SNES a and b sit where an Xbox pad has b and a.
constexpr const char *kSnesPadDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "back",         "start",
                                            "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
// Each line is blank or starts with ';', so ini_line reads the whole text as kNothing and it sets
// no binding.
constexpr const char kSnesSeed[] =
    "; SNES gamepad mapping. A SNES button is active when its listed source\n"
    "; is pressed. Sources use SDL game-controller names (a, b, x, y, back,\n"
    "; start, leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright).\n"
    "; Per-device overrides live in [mapping.<guid>].\n"
    "\n";

// The launcher's SNES order (up, down, left, right, a, b, x, y, l, r, start,
// select) to store rows.
constexpr int kUiToStore[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

// old_name must be in lower case, because the lookup lowers its text before comparing. sdl_name
// points to a string literal, so a pointer handed to a caller stays valid for the whole run.
struct LegacyToken {
  const char *old_name;
  const char *sdl_name;
};
// Names that are the same in both columns are needed too: without the "a" row, a lookup of "a"
// would give null. SDL names with no row of their own, such as "dpup", do give null.
constexpr LegacyToken kLegacyToken[] = {
    {"dpadup", "dpup"},         {"dpaddown", "dpdown"},      {"dpadleft", "dpleft"},
    {"dpadright", "dpright"},   {"a", "a"},                  {"b", "b"},
    {"x", "x"},                 {"y", "y"},                  {"back", "back"},
    {"start", "start"},         {"guide", "guide"},          {"l1", "leftshoulder"},
    {"lb", "leftshoulder"},     {"r1", "rightshoulder"},     {"rb", "rightshoulder"},
    {"l2", "lefttrigger"},      {"r2", "righttrigger"},      {"l3", "leftstick"},
    {"r3", "rightstick"},
};
// The longest old name, "dpadright", has 9 characters, so a text cut to 23 still matches nothing.
// A new old name must not be longer than this.
constexpr size_t kLegacyMax = 23;

// Row numbers for the N64 calls, paired by position with kN64PadDefaults. Rows 0 to 9 are buttons
// and the d-pad, 10 to 13 the C buttons and 14 to 17 the stick.
constexpr const char *kN64PadKeyName[] = {"a",       "b",        "z",        "start",    "dpad_up",     "dpad_down",
                                          "dpad_left", "dpad_right", "l",      "r",        "c_up",        "c_down",
                                          "c_left",  "c_right",  "stick_up", "stick_down", "stick_left", "stick_right"};
// SDL's vertical stick axes grow downwards, so up is the minus side: c_up is "righty-" and
// stick_up is "lefty-". Z is the one row outside the C buttons and the stick that defaults to an
// axis.
constexpr const char *kN64PadDefaults[] = {"a",       "b",       "lefttrigger+", "start",   "dpup",    "dpdown",
                                           "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                           "rightx-", "rightx+", "lefty-",       "lefty+",  "leftx-",  "leftx+"};
constexpr const char kN64Seed[] =
    "; N64 gamepad mapping. An N64 input is active when its listed source\n"
    "; is pressed. Sources use SDL game-controller names; axes take a\n"
    "; direction (lefty-, righttrigger+).\n"
    "; Per-device overrides live in [mapping.<guid>].\n"
    "; Keyboard binds stay in the runner's own input.cfg.\n"
    "\n";

}  // namespace

extern "C" {

// The fields are filled by position. The 12 must equal the length of both tables, since a pointer
// carries no length. A const at this level would be private to its source file in C++; the extern
// declaration in console_binds.h makes it visible to others.
const PadBindSpec kSnesPadSpec = {kSnesPadKeyName, kSnesPadDefaults, 12, 4, 10, 0, kSnesSeed, nullptr, 0};
// Here the row count is 18, again the length of both tables.
const PadBindSpec kN64PadSpec = {kN64PadKeyName, kN64PadDefaults, 18, 4, 15, 0, kN64Seed, nullptr, 4};

// Each SNES call hands its arguments unchanged to the shared store together with kSnesPadSpec. The
// spec decides what a row means: row 4 is select here but dpad_up in the N64 map, so the two must
// not be mixed.
void vui_snes_pad_binds_init(const char *path) { vui_pad_binds_init(&kSnesPadSpec, path); }
// row is a store row. An index in the launcher's order has to go through
// vui_snes_pad_binds_index_from_ui first.
void vui_snes_pad_binds_label(const char *path, const char *guid, int row, char *out, int out_size) {
  vui_pad_binds_label(&kSnesPadSpec, path, guid, row, out, out_size);
}
// The last four arguments are all int, so a swapped pair would still compile; their order must
// follow that of vui_pad_binds_set.
int vui_snes_pad_binds_set(const char *path, const char *guid, int row, int kind, int code, int direction) {
  return vui_pad_binds_set(&kSnesPadSpec, path, guid, row, kind, code, direction);
}
int vui_snes_pad_binds_reset(const char *path, const char *guid) {
  return vui_pad_binds_reset(&kSnesPadSpec, path, guid);
}
int vui_snes_pad_binds_remember(const char *path, const char *guid, const char *device_name, int deadzone) {
  return vui_pad_binds_remember(&kSnesPadSpec, path, guid, device_name, deadzone);
}
int vui_snes_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                    int deadzone) {
  return vui_pad_binds_save_profile(&kSnesPadSpec, path, guid, name, name_custom, deadzone);
}
int vui_snes_pad_binds_rename(const char *path, const char *guid, const char *name) {
  return vui_pad_binds_rename(&kSnesPadSpec, path, guid, name);
}
int vui_snes_pad_binds_delete(const char *path, const char *guid) {
  return vui_pad_binds_delete(&kSnesPadSpec, path, guid);
}
int vui_snes_pad_binds_known_count(const char *path) { return vui_pad_binds_known_count(&kSnesPadSpec, path); }
// Each size belongs to the buffer named just before it, so the two pairs must stay together when
// arguments change.
int vui_snes_pad_binds_known_at(const char *path, int index, char *out_guid, int guid_size, char *out_name,
                                int name_size) {
  return vui_pad_binds_known_at(&kSnesPadSpec, path, index, out_guid, guid_size, out_name, name_size);
}
void vui_snes_pad_binds_name(const char *path, const char *guid, char *out, int out_size) {
  vui_pad_binds_name(&kSnesPadSpec, path, guid, out, out_size);
}
int vui_snes_pad_binds_name_is_custom(const char *path, const char *guid) {
  return vui_pad_binds_name_is_custom(&kSnesPadSpec, path, guid);
}
int vui_snes_pad_binds_deadzone(const char *path, const char *guid) {
  return vui_pad_binds_deadzone(&kSnesPadSpec, path, guid);
}

// The range is checked before the table is read, so a negative index gives -1 as well. Launcher
// index 4 (a) gives row 6, 10 (start) gives row 5 and 11 (select) gives row 4.
int vui_snes_pad_binds_index_from_ui(int ui_index) { return ui_index >= 0 && ui_index < 12 ? kUiToStore[ui_index] : -1; }

// The whole text must match apart from case: "LB" gives "leftshoulder", while " lb" with its blank
// gives null because nothing is trimmed. The caller must not free the result.
const char *vui_snes_pad_binds_legacy_token(const char *text) {
  if (!text) return nullptr;
  std::string t = qv::input::binds::lower(text);
  if (t.size() > kLegacyMax) t.resize(kLegacyMax);
  for (const LegacyToken &token : kLegacyToken)
    if (t == token.old_name) return token.sdl_name;
  return nullptr;
}

// The other N64 calls use their path as given and do not call this one, so the caller works out
// the path here and passes it on.
void vui_n64_pad_binds_path(const char *base_path, char *out, int out_size) {
  vui_pad_binds_sibling_path(base_path, "input.ini", out, out_size);
}
void vui_n64_pad_binds_init(const char *path) { vui_pad_binds_init(&kN64PadSpec, path); }
// Despite the different name, this is the same store call as the SNES label, made with the N64
// rows.
void vui_n64_pad_binds_source(const char *path, const char *guid, int row, char *out, int out_size) {
  vui_pad_binds_label(&kN64PadSpec, path, guid, row, out, out_size);
}
// row counts in the N64 order, 0 to 17, and needs no conversion table like the SNES one.
int vui_n64_pad_binds_set(const char *path, const char *guid, int row, int kind, int code, int direction) {
  return vui_pad_binds_set(&kN64PadSpec, path, guid, row, kind, code, direction);
}
int vui_n64_pad_binds_reset(const char *path, const char *guid) { return vui_pad_binds_reset(&kN64PadSpec, path, guid); }
int vui_n64_pad_binds_remember(const char *path, const char *guid, const char *device_name, int deadzone) {
  return vui_pad_binds_remember(&kN64PadSpec, path, guid, device_name, deadzone);
}
// name_custom comes before deadzone, and both are int, so the compiler would not notice a swap.
// vui_n64_pad_binds_remember takes a deadzone but no name_custom.
int vui_n64_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                   int deadzone) {
  return vui_pad_binds_save_profile(&kN64PadSpec, path, guid, name, name_custom, deadzone);
}
int vui_n64_pad_binds_rename(const char *path, const char *guid, const char *name) {
  return vui_pad_binds_rename(&kN64PadSpec, path, guid, name);
}
int vui_n64_pad_binds_delete(const char *path, const char *guid) { return vui_pad_binds_delete(&kN64PadSpec, path, guid); }
int vui_n64_pad_binds_known_count(const char *path) { return vui_pad_binds_known_count(&kN64PadSpec, path); }
int vui_n64_pad_binds_known_at(const char *path, int index, char *out_guid, int guid_size, char *out_name,
                               int name_size) {
  return vui_pad_binds_known_at(&kN64PadSpec, path, index, out_guid, guid_size, out_name, name_size);
}
void vui_n64_pad_binds_name(const char *path, const char *guid, char *out, int out_size) {
  vui_pad_binds_name(&kN64PadSpec, path, guid, out, out_size);
}
int vui_n64_pad_binds_name_is_custom(const char *path, const char *guid) {
  return vui_pad_binds_name_is_custom(&kN64PadSpec, path, guid);
}
// As in the other calls here, the result is the store's own, with no check or default added.
int vui_n64_pad_binds_deadzone(const char *path, const char *guid) {
  return vui_pad_binds_deadzone(&kN64PadSpec, path, guid);
}

}  // extern "C"
