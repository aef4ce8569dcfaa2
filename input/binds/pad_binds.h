/* input/binds/pad_binds.h — the launcher's gamepad mapping store: input.ini
 * as the launcher reads and writes it, for any console profile through a
 * constant description of the profile's inputs.
 *
 * The file holds a base map "[mapping]" that applies to every gamepad, one
 * profile "[mapping.<guid>]" per known gamepad (lowercase GUID) with its own
 * map, stick deadzone (percent) and custom-name flag, and the list
 * "[gamepads]" of known gamepads with their display names ("guid = name").
 * A source is an SDL game-controller button name ("a", "dpup") or an axis
 * name with a direction ("lefty-", "righttrigger+"); empty means unbound
 * ("none" in the file). Every other section of the file (the game's
 * "[controller]" among them) survives every rewrite unchanged; a rewrite
 * keeps only the first source of a line.
 *
 * A store is bound to its description on first use (at most
 * VUI_PAD_MAX_STORES descriptions), loaded by the first operation for a path
 * and written through at every change. A missing file is created; a file
 * that exists but cannot be read is never rewritten. Two d-pad directions
 * never keep the source of one of them (healed at load). Operations that need
 * a GUID do nothing for a null or empty one. Launcher main thread only. */
#ifndef QV_INPUT_BINDS_PAD_BINDS_H
#define QV_INPUT_BINDS_PAD_BINDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VUI_PAD_MAX_STORES 4
#define VUI_PAD_MAX_ROWS 24
#define VUI_PAD_MAX_PROFILES 16

/* One console profile's inputs, constant. */
typedef struct PadBindSpec {
  const char *const *key_names;       /* count input names, the keys in the file */
  const char *const *default_sources; /* count sources; an entry may be null (no default) */
  int32_t count;                      /* inputs; at most 24 are used */
  int32_t cardinal_count;             /* d-pad direction rows that are healed */
  int32_t default_deadzone;           /* percent, for new profiles */
  int32_t key_width;                  /* key column of written lines; <= 0: the longest name, at least 11 */
  const char *seed_text;              /* opens a new file (may be null) */
  const char *const *legacy_probes;   /* null-terminated line prefixes whose absence marks an older layout */
  int32_t first_cardinal;             /* row of the first d-pad direction */
} PadBindSpec;

/* Binds or finds the description's store and reloads it from path (null:
 * "input.ini"). */
void vui_pad_binds_init(const PadBindSpec *spec, const char *path);
/* The text shown for one input: the profile's source, else the base map's,
 * else the default, else "(unbound)". */
void vui_pad_binds_label(const PadBindSpec *spec, const char *path, const char *guid, int row, char *out,
                         int out_size);
/* Binds one input of the GUID's profile (created when missing) to a
 * captured control: kind 1 a button (code), 2 an axis (code, direction's
 * sign), anything else unbound. */
int vui_pad_binds_set(const PadBindSpec *spec, const char *path, const char *guid, int row, int kind, int code,
                      int direction);
/* The profile's inputs back to the description's defaults. */
int vui_pad_binds_reset(const PadBindSpec *spec, const char *path, const char *guid);
/* Records a gamepad that was seen: its name (unless empty or "Gamepad";
 * a custom name is kept once set) and, when deadzone >= 0, its deadzone. */
int vui_pad_binds_remember(const PadBindSpec *spec, const char *path, const char *guid, const char *device_name,
                           int deadzone);
/* A non-empty name becomes the display name; the custom flag is set from
 * name_custom; a negative deadzone gives the description's default. */
int vui_pad_binds_save_profile(const PadBindSpec *spec, const char *path, const char *guid, const char *name,
                               int name_custom, int deadzone);
/* Sets the name and marks it custom; needs a non-empty name. */
int vui_pad_binds_rename(const PadBindSpec *spec, const char *path, const char *guid, const char *name);
/* Frees the first profile of the GUID. */
int vui_pad_binds_delete(const PadBindSpec *spec, const char *path, const char *guid);
int vui_pad_binds_known_count(const PadBindSpec *spec, const char *path);
/* The index-th used profile: its GUID and its name, or "Controller …" and the
 * GUID's last 8 characters when it has no name; 1 when read. */
int vui_pad_binds_known_at(const PadBindSpec *spec, const char *path, int index, char *out_guid, int guid_size,
                           char *out_name, int name_size);
void vui_pad_binds_name(const PadBindSpec *spec, const char *path, const char *guid, char *out, int out_size);
int vui_pad_binds_name_is_custom(const PadBindSpec *spec, const char *path, const char *guid);
/* Percent 0..100; the description's default without a profile. */
int vui_pad_binds_deadzone(const PadBindSpec *spec, const char *path, const char *guid);
/* base's folder (up to its last '/' or '\') followed by file_name. */
void vui_pad_binds_sibling_path(const char *base_path, const char *file_name, char *out, int out_size);

#ifdef __cplusplus
}
#endif
#endif
