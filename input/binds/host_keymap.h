/* input/binds/host_keymap.h — the host's keyboard hotkeys: the section
 * [KeyMap] of config.ini, read once at boot, and the general INI entry
 * writer the launcher stores hotkeys with.
 *
 * A hotkey is a chord: one key plus exactly a set of the modifier groups
 * Ctrl, Alt and Shift (either side of each counts; GUI, Num Lock and Caps
 * Lock never matter). An action holds up to four chords. Actions:
 *   0 Fullscreen     Alt+Return, Ctrl+F      6 SaveStateMenu  F7
 *   1 Turbo          Tab (held)              7 Scanlines      F6
 *   2 VolumeUp       Keypad +                8 TurboToggle    F9
 *   3 VolumeDown     Keypad -                9 CaptureMark    Ctrl+M
 *   4 DisplayPerf    F                      10 OpenLauncher   Ctrl+L, F10
 *   5 Rewind         F8
 * An action the file names with only "None" keeps no chord (no default).
 * Action ids above 10 never match, are never held and have empty labels.
 * Main thread only. */
#ifndef QV_INPUT_BINDS_HOST_KEYMAP_H
#define QV_INPUT_BINDS_HOST_KEYMAP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads [KeyMap] of the file (null or unreadable: defaults only); replaces
 * the whole table. Unknown key names print "host_keymap: unknown key '%s'". */
void host_keymap_load(const char *config_ini);
/* 1 when a key-down event (key code, scan code or 0, modifier word) is one
 * of the action's chords; the scan code matches the physical key whatever
 * the layout makes of it. */
int host_keymap_match_event(unsigned action, int32_t keycode, int32_t scancode, unsigned mods);
int host_keymap_match(unsigned action, int32_t keycode, unsigned mods); /* by key code only */
/* 1 while a chord of the action is held: keyboard_state is SDL's key-state
 * array indexed by scan code, mods the current modifier word. */
int host_keymap_down(unsigned action, const uint8_t *keyboard_state, unsigned mods);
/* The first chord as a label ("Ctrl+Alt+F", "SLASH"); written into buf (at
 * most size - 1 characters) and returned. Before any load, Rewind reads "F8"
 * and SaveStateMenu "F7". A null buf or size 0 returns "". */
const char *host_keymap_label(unsigned action, char *buf, size_t size);

/* Sets the line "key = value" inside [section] of an INI-style text file,
 * keeping every other line (a commented-out "# key = ..." becomes the live
 * entry in its place); creates the file or the section when missing. The
 * file is replaced through a temporary sibling, an existing file that cannot
 * be read is left alone, and line breaks in section, key or value are
 * written as spaces. value may be null (empty). */
void launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value);

#ifdef __cplusplus
}
#endif
#endif
