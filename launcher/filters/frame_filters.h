// launcher/filters/frame_filters.h — two presentation filters that work in
// place on a finished frame in host memory, for a presenting host to call
// once per presented frame:
//
// - the frame blend averages each frame with the one before it (a two-frame
//   temporal blend that softens flicker);
// - the flash guard limits sudden changes of mean brightness between frames
//   (photosensitivity protection): a jump larger than the limit is eased over
//   at most two frames, and alternating bright and dark jumps keep it
//   limiting every frame while the pattern lasts.
//
// Frames are width x height pixels of 4 bytes, rows top-down at a stride in
// bytes (at least 4 x width). Bytes 0 to 2 of a pixel are its colour
// channels in any order; byte 3 is alpha or unused. An object belongs to one
// presenting thread; a null object is accepted everywhere and does nothing.
// Both allocate only when the frame size grows.
#pragma once

#include <cstdint>

extern "C" {

struct VelderFrameBlend;
struct VelderFlashGuard;

struct VelderFlashGuardStats {
  uint64_t frames;          // frames examined
  uint64_t limited_frames;  // frames the guard changed
  uint64_t flashes;         // flash patterns detected
  uint32_t max_step;        // the largest mean step between consecutive input frames
  uint32_t active;          // 1 while a detected pattern keeps the guard engaged
};

// Null when memory runs out.
VelderFrameBlend *velder_frame_blend_create(void);
void velder_frame_blend_destroy(VelderFrameBlend *blend);
// The next apply captures without blending.
void velder_frame_blend_reset(VelderFrameBlend *blend);
// 1 when the frame was averaged with the previous one (which the unblended
// input then replaces); 0 when it was only captured (the first frame, a new
// size) or refused.
int velder_frame_blend_apply(VelderFrameBlend *blend, uint32_t *pixels, int width, int height, int stride_bytes);
// As apply, but the held frame stays as it is; 0 without a held frame of
// this size.
int velder_frame_blend_apply_holding(VelderFrameBlend *blend, uint32_t *pixels, int width, int height,
                                     int stride_bytes);

// Limit 12 of 255; null when memory runs out.
VelderFlashGuard *velder_flash_guard_create(void);
void velder_flash_guard_destroy(VelderFlashGuard *guard);
// Clamped to 0..255; 0 turns the guard off.
void velder_flash_guard_set_limit(VelderFlashGuard *guard, int limit);
int velder_flash_guard_get_limit(const VelderFlashGuard *guard);
// Forgets the frames seen and any pattern; the statistics stay.
void velder_flash_guard_reset(VelderFlashGuard *guard);
// 1 when the frame was limited (changed in place), else 0.
int velder_flash_guard_apply(VelderFlashGuard *guard, uint32_t *pixels, int width, int height, int stride_bytes);
void velder_flash_guard_get_stats(const VelderFlashGuard *guard, VelderFlashGuardStats *out);
}
