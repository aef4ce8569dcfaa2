// launcher/files/launcher_files.h — the native file pickers: open, folder
// and save dialogs through zenity or kdialog (whichever is on PATH, started
// with an argument vector, never a shell), an extension check that refuses a
// picked file the filter did not allow, and the picker self-test. Without
// either program the native picker is unavailable: every dialog answers
// "cancelled" and the pages' built-in browser serves. A dialog program that
// is there but fails (it cannot start, reach the display, or ends with any
// status but its cancel) answers -1, so the caller can offer the built-in
// browser. UI thread.
#pragma once

#include <cstddef>

extern "C" {

// 1 when zenity or kdialog is on PATH.
int launcher_native_file_picker_available(void);
bool launcher_pick_rom(char *buffer, size_t size);
// -1 for a null buffer or size 0 or a dialog that failed, 0 cancelled, 1 picked.
int launcher_try_pick_folder(const char *title, char *buffer, size_t size);
bool launcher_pick_folder(const char *title, char *buffer, size_t size);
int launcher_try_pick_file(const char *title, const char *const *patterns, int pattern_count,
                           const char *description, char *buffer, size_t size);
bool launcher_pick_file(const char *title, const char *const *patterns, int pattern_count, const char *description,
                        char *buffer, size_t size);
int launcher_try_pick_save_file(const char *title, const char *const *patterns, int pattern_count,
                                const char *description, char *buffer, size_t size);
bool launcher_pick_save_file(const char *title, const char *const *patterns, int pattern_count,
                             const char *description, char *buffer, size_t size);
// 1 when the file name's extension is allowed by one of the patterns ("*"
// and "*.*" allow any file, "*.ext" that extension in any case).
int launcher_extension_allowed(const char *path, const char *const *patterns, int pattern_count);
// Runs the self-test when VELDER_UI_PICKER_SELFTEST is set (and is neither
// empty, "0" nor "false"): one open dialog and three lines on standard
// output. 1 when it ran.
int launcher_file_picker_selftest(void);

}  // extern "C"
