// frontend/menu/fallback_menu.h — the fallback game menu (disc choice of
// multi-disc games) as the host frame and the presenters see it.
#pragma once

#include <cstdint>

extern "C" {
int psx_runtime_menu_is_open(void);
// 1 when the menu opened; 0 without a menu, while it is disabled or during
// netplay.
int psx_runtime_menu_open(void);
// 1 with the image to lay over the game (the fallback menu's while it is
// open, else the savestate menu's), else 0 with the outputs cleared.
int psx_host_menu_overlay_image(const uint32_t **pixels, int *w, int *h);
}
