// frontend/video/present/present_rules.h — the software present path's geometry
// and bookkeeping as pure functions: the destination rectangle with its
// pillarbox, the black pad row, the pixel-buffer request of a scan-out, the
// PSX_FRAME_BLEND blend, the slow-present rule and the present ring.
#pragma once

#include <cstddef>
#include <cstdint>

struct PresentRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Destination of the picture in logical coordinates (height 480 x scale).
// Without pillar the whole logical area; with pillar 640 x scale wide and
// centred, full height from 240 lines up, else lines x H / 240 tall (at
// least 1) and centred vertically.
PresentRect sw_present_dest_rect(int logical_w, int scale, bool pillar, int lines);

// A w x h image needs one black row below it when it is shorter than the
// texture's 576 x scale lines, so linear filtering at the bottom edge blends
// with black rather than with stale rows.
bool sw_present_needs_pad_row(int w, int h, int scale);

// The scale a software scan-out runs at: 1 for 24-bit pictures and under
// the netplay scale locks; otherwise the requested video scale (1 when at
// most 1), but never above the scale the backend actually renders at, so
// the scan-out's rows and the picture's size agree.
int sw_scanout_scale(int video_scale, int backend_scale, bool depth24, bool netplay_lock);

// Pixels the buffer must hold before a scan-out of width x max(height,
// lines) at the larger of the backend and video scales, capped at 4 (a
// factor of 16 at most). The software backend renders at 4 at most and its
// scan-out runs at the smaller of the two scales, so the cap always holds
// it; the wide scan-out checks the room it has and otherwise scans out
// canonical. Uncapped, a software run after an OpenGL fall-back at scale
// 32 would ask for over a gigabyte at every present.
uint64_t present_pixel_request(int width, int height, int lines, int backend_scale, int video_scale);

// Whether the picture is pillarboxed: never before widescreen is engaged;
// then by the native-wide flag, or, for a netplay local viewport that does
// not draw its own projection, by the widescreen projection mode 2.
bool present_pillar(bool ws_engaged, int local_viewport, bool local_viewport_projection, int projection_mode,
                    bool native_wide);

// ---- PSX_FRAME_BLEND -------------------------------------------------------
constexpr int kFrameBlendMaxPixels = 640 * 512;
// A frame the blend may touch: a 15-bit picture (not 24-bit) that was not
// scanned out native-wide and shows no netplay local view. Pictures shown
// at native 4:3 under a wide aspect count.
bool frame_blend_canonical(bool depth24, bool wide_scanout, bool local_view);
// Whether this frame may be blended with the previous one.
bool frame_blend_eligible(bool switch_on, bool software_backend, bool canonical, int scan_scale, bool smoothing_on,
                          int64_t pixels);
// Blends n pixels in place with the previous frame (50/50, alpha 0xFF) and
// keeps the unblended frame; a pixel count that differs from the previous
// frame's only stores the frame.
void frame_blend_apply(uint32_t *px, int n);
void frame_blend_reset();

// Moves the rectangle r of a picture whose rows are stride pixels apart to
// the start of px, its rows packed r.w apart. r lies inside the picture.
void present_crop_in_place(uint32_t *px, int stride, const PresentRect &r);

// ---- Slow presents ---------------------------------------------------------
constexpr double kSlowPresentMs = 250.0;
// Notes a present that took present_ms: while vsync is still on, a present
// over 250 ms raises count. True when vsync should now be switched off (from
// the third such present on); the caller records the switch only when it
// worked. The count is never reset.
bool slow_present_note(uint32_t &count, int vsync_disabled, double present_ms);

// ---- Present ring ----------------------------------------------------------
struct PresentRingRecord {
  uint32_t frame;
  uint16_t source_w, source_h;
  uint16_t presented_w;
  uint16_t native_wide_extra;
  uint8_t path;  // 0 blank, 1 native 4:3, 2 wide, 3 canonical
  uint8_t fallback;
  uint8_t game_mode;
  uint8_t native_43;
  int32_t frames_since_tag;
  uint16_t gte_vertices;
  uint16_t overhead_prims;
  uint8_t backdrop_veto;
};
// What the widescreen engine reports at commit time.
struct PresentRingWs {
  uint64_t frame = 0;
  int64_t last_tagged_frame = 0;
  int32_t native_wide_extra = 0;
  int32_t game_mode = 0;
  int32_t native_43 = 0;
  int64_t gte_vertices = 0;
  int64_t overhead_prims = 0;
  int32_t backdrop_veto = 0;
};
constexpr uint64_t kPresentRingSize = 4096;
PresentRingRecord *present_ring_commit_with(uint8_t path, uint16_t source_w, uint16_t source_h,
                                            uint16_t presented_w, const PresentRingWs &ws);
uint64_t present_ring_total();
// Copies entry index; false when it is not below the total or more than
// 4096 behind it.
bool present_ring_get(uint64_t index, PresentRingRecord *out);
void present_ring_clear();  // tests
