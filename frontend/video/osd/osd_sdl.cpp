// frontend/video/osd/osd_sdl.cpp — the on-screen display on the SDL renderer.
#include "frontend/menu/fallback_menu.h"
#include "frontend/video/osd/osd_sdl.h"
#include "state/rewind/psx_rewind.h"

#include <cmath>
#include <cstring>

#include "frontend/video/osd/host_osd.h"

using qv::frontend::osd::OsdBlitSlot;

namespace {
// Draws the on-screen display over the picture on an SDL renderer: the text image, the volume bar,
// the rewind strip and the menu overlay, in that order, so a later one covers an earlier one.
// Positions come from the logical size, or from the output size when no logical size is set. Each
// image passes through sdl_blit_argb, which uploads it again on every draw into a streaming
// texture cached in its own slot.
struct OsdSdlState {
  SDL_Renderer *renderer = nullptr;  // drawn on last
  OsdBlitSlot text, volume, rewind, menu;
};
OsdSdlState s;

void logical_size(SDL_Renderer *r, int *w, int *h) {
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(r, &lw, &lh);
  if (lw > 0 && lh > 0) {
    *w = lw;
    *h = lh;
    return;
  }
  SDL_GetRendererOutputSize(r, &lw, &lh);
  *w = lw > 0 ? lw : 640;
  *h = lh > 0 ? lh : 480;
}
}  // namespace

void sdl_blit_argb(SDL_Renderer *renderer, OsdBlitSlot &slot, const uint32_t *pixels, int w, int h, int x, int y,
                   int dw, int dh) {
  if (!renderer || !pixels || w <= 0 || h <= 0) return;
  if (!slot.texture || slot.w != w || slot.h != h || slot.owner != renderer) {
    // A texture of another renderer is not ours to destroy once that
    // renderer is gone; only textures of the current renderer are freed.
    if (slot.texture && slot.owner == renderer) SDL_DestroyTexture(slot.texture);
    slot.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    // A failed creation leaves the slot empty with no owner, so the next call tries again.
    slot.w = slot.texture ? w : 0;
    slot.h = slot.texture ? h : 0;
    slot.owner = slot.texture ? renderer : nullptr;
    if (!slot.texture) return;
    SDL_SetTextureBlendMode(slot.texture, SDL_BLENDMODE_BLEND);
  }
  void *dst = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(slot.texture, nullptr, &dst, &pitch) != 0) return;
  // Copied row by row because the locked texture's pitch may be larger than w * 4 bytes.
  for (int row = 0; row < h; ++row)
    std::memcpy(static_cast<uint8_t *>(dst) + size_t(row) * size_t(pitch), pixels + size_t(row) * size_t(w),
                size_t(w) * 4);
  SDL_UnlockTexture(slot.texture);
  const SDL_Rect d{x, y, dw > 0 && dh > 0 ? dw : w, dw > 0 && dh > 0 ? dh : h};
  SDL_RenderCopy(renderer, slot.texture, nullptr, &d);
}

void host_osd_draw_sdl(SDL_Renderer *renderer) {
  if (!renderer) return;
  s.renderer = renderer;
  int W, H;
  logical_size(renderer, &W, &H);
  int c, m;
  host_osd_layout(H, &c, &m);
  const uint32_t *px = nullptr;
  int iw = 0, ih = 0;
  if (host_osd_image(&px, &iw, &ih)) sdl_blit_argb(renderer, s.text, px, iw, ih, m, m, iw * c, ih * c);
  if (host_osd_volume_image(&px, &iw, &ih)) {
    const int cw = iw * c, ch = ih * c;
    // Right-aligned inside the margin: W 640, cw 100 and m 8 give x 532. A bar too wide for that
    // starts at the left margin.
    const int x = cw + m < W ? W - cw - m : m;
    const int y = ch < H ? (H - ch) / 2 : m;
    sdl_blit_argb(renderer, s.volume, px, iw, ih, x, y, cw, ch);
  }
  if (!host_osd_any_shown()) host_osd_clear_done();
  if (psx_rewind_overlay_image(&px, &iw, &ih) && px && iw > 0 && ih > 0) {
    logical_size(renderer, &W, &H);
    // The strip keeps its proportion to a 480-line picture: ih 100 at H 960 gives 200. When that
    // would come out below 8 lines (3840 / 480), its own height is used.
    const int r = int64_t(H) * ih < 3840 ? ih : int(int64_t(H) * ih / 480);
    const float slide = psx_rewind_slide();
    // A slide of 0 puts the strip's top at H, just below the picture; 1 shows all of it.
    const int y = H - int(std::lround(double(r) * double(slide)));
    sdl_blit_argb(renderer, s.rewind, px, iw, ih, 0, y, W, r);
  }
  if (psx_host_menu_overlay_image(&px, &iw, &ih) && px && iw > 0 && ih > 0)
    sdl_blit_argb(renderer, s.menu, px, iw, ih, 0, 0, W, H);
}
