// launcher/shell/launcher_backend.h — the launcher's drawing shell as the
// entry function runs it: the Dear ImGui main loop on the window's OpenGL
// context that draws the pages, feeds binding capture, polls the gamepads
// once a frame, steps the debug script after drawing and before presenting,
// and shuts the gamepads down at the end.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"

extern "C" {

// 1 play, 3 play after a relaunch request, any other value quit.
int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme);

}  // extern "C"

union SDL_Event;
// An event's mouse coordinates (motion and its relative motion, a button's
// position, the wheel's pointer position) divided by the window's event
// scale (window pixels per logical unit), so the pages see logical units; a
// ratio of 1, or one not above 0, leaves the event alone. The loop applies it to
// every event before anything else sees it.
void launcher_scale_mouse_event(SDL_Event *event, float ratio);

// Whether the gamepad drives the pages' navigation this frame: once a
// gamepad button was pressed (armed), and never while a mod commit runs, a
// capture (pad button, hotkey or camera) waits, or the controller page's
// Map All walks through the buttons.
bool launcher_gamepad_nav_on(const LauncherModel *model, bool commit_running, bool armed);
