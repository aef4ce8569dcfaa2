// frontend/video/osd/osd_sdl.h — the on-screen display drawn on an SDL
// renderer, with the rewind strip and the host menu overlay.
#pragma once

#include <cstdint>

#include <SDL2/SDL.h>

// Draws every OSD element and the two overlays in the renderer's logical
// coordinates (called before every software present).
void host_osd_draw_sdl(SDL_Renderer *renderer);

namespace qv::frontend::osd {

// One cached streaming texture per image.
struct OsdBlitSlot {
  SDL_Texture *texture = nullptr;
  int w = 0, h = 0;
  SDL_Renderer *owner = nullptr;
};

}  // namespace qv::frontend::osd

// Uploads a w x h image into the slot's texture (re-created when the size
// or the renderer changed) and draws it at (x, y), dw x dh (w x h when
// either is not positive).
void sdl_blit_argb(SDL_Renderer *renderer, qv::frontend::osd::OsdBlitSlot &slot, const uint32_t *pixels, int w, int h,
                   int x, int y, int dw, int dh);
