// launcher/window/launcher_debug.h — the launcher's debug script: LNG_SCRIPT
// holds commands separated by ";" (at most 64 commands, 2047 characters)
// that drive the running launcher one command a frame: pages, captures,
// injected keyboard, mouse clicks, text and gamepad events,
// window sizes, waits, PNG screenshots and quitting. The end of the script quits the launcher.
// Process-wide, UI thread.
#pragma once

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"

extern "C" {

constexpr int kLauncherScriptCommands = 64;
constexpr int kLauncherScriptBytes = 2048;

// Splits text into the script (blanks before a command skipped, empty
// commands dropped, at most 64 kept); the number of commands.
int launcher_debug_parse(const char *text);
// The i-th parsed command, or null.
const char *launcher_debug_command(int index);
// Reads LNG_SCRIPT; an unset or empty value leaves the script inactive.
void launcher_debug_init(void);
int launcher_debug_active(void);
// Once per frame after drawing, before presenting: runs the next command
// (or counts down a wait); sets the model's result to quit when the script
// asks or ends.
void launcher_debug_step(LauncherPlatform *platform, LauncherModel *model);
// The same for frames without a model page: only window, input, wait, shot
// and quit commands run; nonzero for "quit" and at the script's end.
int launcher_debug_step_pending(LauncherPlatform *platform);
// Writes the current framebuffer's width x height pixels as an RGB PNG.
int launcher_capture_png(const char *path, int width, int height);

}  // extern "C"
