// frontend/video/present/present_rules.cpp — software present geometry and
// bookkeeping.
#include "frontend/video/present/present_rules.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diag/trace/seq_ring.h"

namespace {
// Decides where the software picture lands on screen and keeps what must outlive a frame: the
// blend's previous picture and the ring of present records. The geometry and eligibility functions
// depend on their arguments alone, while the blend and ring functions share s. A frame should pass
// frame_blend_eligible before frame_blend_apply, which itself checks just the pointer and the
// pixel count.
constexpr int kLogicalLinesPerScale = 480;
constexpr int kTextureLinesPerScale = 576;
constexpr int kPixelRequestScaleMax = 4;  // the software backend's largest scale

struct PresentRulesState {
  std::vector<uint32_t> blend_prev;  // previous frame of the blend
  // Pixel count of the stored frame; 0 means none, so the next blend call only stores.
  int blend_prev_px = 0;
  qv::diag::SeqRing<PresentRingRecord, kPresentRingSize> ring{};
};
PresentRulesState s;

uint16_t sat16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 0xFFFF)); }

// The mask drops the bit each shift pushes into the channel below, so channels cannot disturb one
// another. Low bits are lost before adding: 255 mixed with 255 gives 254.
inline uint32_t half_mix(uint32_t a, uint32_t b) {
  return (((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu)) | 0xFF000000u;
}
}  // namespace

PresentRect sw_present_dest_rect(int logical_w, int scale, bool pillar, int lines) {
  if (scale < 1) scale = 1;
  const int H = kLogicalLinesPerScale * scale;
  PresentRect r;
  if (!pillar) {
    r.w = logical_w;
    r.h = H;
    return r;
  }
  // With logical_w 853, scale 1 and 224 lines this gives x = 106, h = 448 and y = 16.
  r.w = 640 * scale;
  r.x = (logical_w - r.w) / 2;
  if (lines >= 240) {
    r.h = H;
  } else {
    r.h = std::max(1, lines * H / 240);
    r.y = (H - r.h) / 2;
  }
  return r;
}

bool sw_present_needs_pad_row(int w, int h, int scale) {
  return w > 0 && h > 0 && h < kTextureLinesPerScale * std::max(scale, 1);
}

int sw_scanout_scale(int video_scale, int backend_scale, bool depth24, bool netplay_lock) {
  if (depth24 || netplay_lock || video_scale <= 1) return 1;
  return std::max(1, std::min(video_scale, backend_scale));
}

uint64_t present_pixel_request(int width, int height, int lines, int backend_scale, int video_scale) {
  // For example, 640 x 480 with backend scale 1 and video scale 2 asks for 640 x 480 x 4 = 1228800
  // pixels.
  const uint64_t s = uint64_t(std::clamp(std::max(backend_scale, video_scale), 1, kPixelRequestScaleMax));
  return uint64_t(std::max(width, 0)) * uint64_t(std::max({height, lines, 0})) * s * s;
}

bool present_pillar(bool ws_engaged, int local_viewport, bool local_viewport_projection, int projection_mode,
                    bool native_wide) {
  if (!ws_engaged) return false;
  return local_viewport == 1 && !local_viewport_projection ? projection_mode == 2 : native_wide;
}

bool frame_blend_canonical(bool depth24, bool wide_scanout, bool local_view) {
  return !depth24 && !wide_scanout && !local_view;
}

bool frame_blend_eligible(bool switch_on, bool software_backend, bool canonical, int scan_scale, bool smoothing_on,
                          int64_t pixels) {
  return switch_on && software_backend && canonical && scan_scale == 1 && !smoothing_on && pixels > 0 &&
         pixels <= kFrameBlendMaxPixels;
}

void frame_blend_apply(uint32_t *px, int n) {
  if (!px || n <= 0 || n > kFrameBlendMaxPixels) return;
  if (s.blend_prev.size() < size_t(kFrameBlendMaxPixels)) s.blend_prev.assign(kFrameBlendMaxPixels, 0);
  uint32_t *prev = s.blend_prev.data();
  if (n != s.blend_prev_px) {
    std::memcpy(prev, px, size_t(n) * 4);
    s.blend_prev_px = n;
    return;
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t cur = px[i];
    px[i] = half_mix(cur, prev[i]);
    // The unmixed pixel is kept, so a mix spans two frames; storing the result would leave a
    // fading trail.
    prev[i] = cur;
  }
}

void frame_blend_reset() {
  s.blend_prev_px = 0;
}

// Needs stride >= r.w. With stride 640 and r.x = 80, r.y = 0, r.w = 480, row 1 moves from pixel
// 720 to pixel 480.
void present_crop_in_place(uint32_t *px, int stride, const PresentRect &r) {
  if (!px || r.w <= 0 || r.h <= 0) return;
  // Each row moves to an address at or before its own, so rows are moved
  // first to last.
  for (int row = 0; row < r.h; ++row)
    std::memmove(px + size_t(row) * size_t(r.w), px + size_t(r.y + row) * size_t(stride) + size_t(r.x),
                 size_t(r.w) * 4);
}

bool slow_present_note(uint32_t &count, int vsync_disabled, double present_ms) {
  if (!(present_ms > kSlowPresentMs) || vsync_disabled) return false;
  ++count;
  return count > 2;
}

PresentRingRecord *present_ring_commit_with(uint8_t path, uint16_t source_w, uint16_t source_h,
                                            uint16_t presented_w, const PresentRingWs &ws) {
  // Every field is assigned below, so the entry does not depend on what the slot held; a new field
  // needs a line here too.
  PresentRingRecord &r = s.ring.push();
  r.frame = uint32_t(ws.frame);
  r.source_w = source_w;
  r.source_h = source_h;
  r.presented_w = presented_w;
  r.native_wide_extra = sat16(ws.native_wide_extra);
  r.path = path;
  r.fallback = 0;
  r.game_mode = uint8_t(ws.game_mode);
  r.native_43 = uint8_t(ws.native_43);
  const int64_t since = int64_t(ws.frame) - ws.last_tagged_frame;
  // A distance that does not fit 32 bits, in either direction, is stored as the largest int32.
  r.frames_since_tag = since < INT32_MIN || since > INT32_MAX ? 0x7FFFFFFF : int32_t(since);
  r.gte_vertices = sat16(ws.gte_vertices);
  r.overhead_prims = sat16(ws.overhead_prims);
  r.backdrop_veto = ws.backdrop_veto ? 1 : 0;
  return &r;
}

uint64_t present_ring_total() { return s.ring.total; }

bool present_ring_get(uint64_t index, PresentRingRecord *out) {
  return s.ring.get(index, out) != 0;
}

void present_ring_clear() {
  // Old records stay in memory, but no index is below a total of 0.
  s.ring.total = 0;
}
