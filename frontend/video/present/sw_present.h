// frontend/video/present/sw_present.h — the software present path: the SDL 2D
// renderer of the game window, one streaming texture, the host pixel buffer
// the scan-out writes, compositing with letterbox or pillarbox and the
// on-screen display, the blank present, screenshots taken at present time,
// the present ring and the per-session reset of presentation state.
// Main thread only, except the screenshot mailbox.
//
// present/ holds the last step of the host frame and its rules; it calls
// renderer_host/, pacing/, osd/ and the widescreen projection.
#pragma once

#include <cstdint>

#include <SDL2/SDL.h>

#include "frontend/video/display/window_objects.h"
#include "frontend/video/present/present_rules.h"
#include "gpu/gpu.h"

// sdl_renderer and sdl_texture are the run's host objects (display/window_objects.h).
extern "C" {
extern int sdl_texture_width, sdl_texture_height;
extern uint32_t *sdl_pixel_buf;
extern uint64_t sdl_pixel_buf_capacity;  // pixels
extern int g_logical_w;                  // logical width; the height is 480 x scale
}

// 0 when renderer, texture and pixel buffer exist (creating what is
// missing), -1 on failure or without a window.
int ensure_sw_sdl_present();
// 0 when the texture is at least w x h (grown if needed), -1 on failure.
int ensure_sdl_present_texture(int w, int h);
// True when the pixel buffer holds at least pixels (grown, contents kept).
bool ensure_sdl_pixel_buf_capacity(uint64_t pixels);

// Stages a 24-bit display into the buffer and blanks the first frames of a
// new 24-bit movie (s_d24_cutover_blank).
void depth24_stage_scanout(const GpuDisplayInfo *info, uint32_t *buf, uint32_t width);

// Commits a present-ring record with the widescreen engine's state.
PresentRingRecord *present_ring_commit(uint8_t path, uint16_t source_w, uint16_t source_h, uint16_t presented_w);

// Composes a w x h image from the pixel buffer into the window and presents
// it (frame blend, upload, pad row, pillarbox, OSD, slow-present rule).
// depth24 and canonical describe the frame; scan_scale is the scan-out's.
void sw_present_frame(int w, int h, bool pillar, int lines, bool depth24, bool canonical, int scan_scale);
// Presents black once while the guest display is off.
void sw_present_blank(uint16_t display_w, uint16_t display_h);
// Capture, telemetry, SDL present.
void software_present_with_telemetry(SDL_Renderer *renderer);
// A software frame is held (its source and destination kept) for presenting
// again.
bool sw_present_holds_frame();
void software_present_capture(SDL_Renderer *renderer);

// Screenshot mailbox: asks for the next present to be written to path as
// PNG (1 when it waits, the path cut to 511 characters and replacing a
// pending one; 0 for a missing or empty path, headless or with Vulkan
// active). The completion sequence changes when it was taken; ok
// tells how it went. psx_video_telemetry_capture refuses paths of 512
// characters or more.
extern "C" int present_shot_request(const char *path);
extern "C" int psx_video_telemetry_capture(const char *path);
uint32_t present_shot_seq();
int present_shot_ok();
// The renderer's side of the mailbox: 1 with the pending path (at most
// capacity - 1 characters; the request cleared), else 0; and the result of
// the shot taken, which advances the sequence.
extern "C" int present_shot_take(char *path, int capacity);
extern "C" void present_shot_done(int ok);

// Software path: redraws the held frame with the on-screen display and
// presents it; nothing without an SDL renderer.
void rewind_pause_present();

// Whether a netplay mode fixes the present scale at 1.
bool netplay_scale_locked();

// The presentation's part of present_session_reset (frame/host_frame.h):
// the held frame, the 24-bit cut-over, the deferred present and sixty-frame
// smoothing.
void sw_present_session_reset();

// Presentation-state flags shared with the dispatch.
extern bool s_disabled_frame_presented;
extern bool s_force_present_after_load;
extern int s_d24_cutover_blank;
extern int s_d24_prev_mdec;
extern int s_d24_saw_gap;
