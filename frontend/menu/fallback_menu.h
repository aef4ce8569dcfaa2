// frontend/menu/fallback_menu.h — the fallback "Game menu": when no in-game
// menu provider is attached, multi-disc games change discs through this
// three-item menu (Selected disc, Insert disc and resume, Resume). It is
// built on the runtime settings menu, drawn by its software renderer into a
// 640 x 480 image that every presenter lays over the game, and driven by the
// host frame's nested loop while open.
//
// Main thread only; the presenters ask for the image while the main thread
// runs the menu's loop, so there is no lock.
#pragma once

#include <cstdint>

struct VelderRuntimeUi;

extern "C" {

constexpr int kFallbackMenuWidth = 640;
constexpr int kFallbackMenuHeight = 480;

// Builds the menu when the disc tray holds two or more discs (else there is
// none, and open does nothing); enables it. Once after the tray is set up.
void psx_runtime_menu_init(void);
// 1 when the menu opened on the mounted disc; 0 without a menu, while it is
// disabled or during netplay.
int psx_runtime_menu_open(void);
void psx_runtime_menu_close(void);
int psx_runtime_menu_is_open(void);
// An input code of the runtime settings menu (0 menu, 1 back, 2 up, 3 down,
// 4 left, 5 right, 6 accept) as a press; larger codes are ignored.
void psx_runtime_menu_input(int code, int repeat);
// 1 when disc (1-based) was chosen: the menu is open, the disc exists and
// netplay is off.
int psx_runtime_menu_select_disc(int disc);
// Puts the chosen disc in the drive; 1 and the menu closes when it went in,
// else 0 with the reason as the menu's status.
int psx_runtime_menu_insert(void);
int psx_runtime_menu_selected_disc(void);
VelderRuntimeUi *psx_runtime_menu_model(void);
// 0 while a provider owns the in-game menu (disabling also closes it).
void psx_runtime_menu_set_fallback_enabled(int enabled);
// 1 with the menu drawn into its 640 x 480 ARGB image while it is open, else
// 0. The image is reused at every call.
int psx_runtime_menu_overlay_image(const uint32_t **pixels, int *w, int *h);
// 1 with the image to lay over the game (the fallback menu's while it is
// open, else the savestate menu's), else 0.
int psx_host_menu_overlay_image(const uint32_t **pixels, int *w, int *h);
}
