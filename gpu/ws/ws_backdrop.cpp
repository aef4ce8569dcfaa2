// gpu/ws/ws_backdrop.cpp — the backdrop column hooks: at configured guest
// instructions the value from which the game derives which backdrop columns
// to load is moved outwards, so that it loads the columns the native-wide
// margins need; and the ring of the adjustments made, for the debug server.
#include <cstdint>
#include <cstdio>

#include "diag/trace/seq_ring.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"

extern "C" {
int g_ws_bd_margin = 0;        // -2 adaptive, 0 none, other values handled too
int g_ws_bd_from_interp = 0;   // the interpreter writes its own ring entry
uint32_t g_ws_backdrop_lo = 0, g_ws_backdrop_hi = 0;
}

namespace {

constexpr int kRing = 512;
constexpr int32_t kMaxValue = 32767;
constexpr int32_t kMaxStep = 16383;

struct RingEntry {
  uint32_t frame, pc;
  uint32_t o, fin, base, dl;
  int32_t k, wc, ext, cam, cnt;
};
qv::diag::SeqRing<RingEntry, kRing> ring;

int32_t clamp_value(int64_t v) { return (int32_t)(v < 0 ? 0 : (v > kMaxValue ? kMaxValue : v)); }

bool adjusting() { return ws_auto_backdrop_on() && ws_mode == 2 && !ws_native_scene() && !gpu_ws_present_native_43(); }

}  // namespace

extern "C" {

int gpu_ws_set_adaptive_backdrop_preload(int flag) { return g_ws_bd_margin = flag ? -2 : 0; }

int psx_ws_backdrop_preload(uint32_t, uint32_t) { return adjusting() ? 1 : 0; }

void psx_ws_backdrop_ring_note(uint32_t pc, int32_t kind, int32_t wc, uint32_t incoming, uint32_t final_value,
                               int32_t ext, int32_t cam, int32_t cnt, uint32_t base, uint32_t dl) {
  ring.push(RingEntry{(uint32_t)ws_frame_now(), pc, incoming, final_value, base, dl, kind, wc, ext, cam, cnt});
}

// The value moved by the widening, towards smaller values (direction 0) or
// larger ones; delta is the game's own step for one screen width.
uint32_t psx_ws_backdrop_value(uint32_t value, int32_t direction, int32_t delta) {
  const bool from_interp = g_ws_bd_from_interp != 0;
  g_ws_bd_from_interp = 0;
  if (!adjusting()) return value;
  const int64_t v = (int32_t)value;
  int64_t result = v;
  if (g_ws_bd_margin == -2) {
    const int m = psx_ws_x_margin(), W = ws_disp_w();
    const int64_t d = delta < 0 ? -(int64_t)delta : delta;
    int64_t h = 0;
    if (m > 0 && d != 0 && W > 0) h = (d * m + W - 1) / W;
    if (h > kMaxStep) h = kMaxStep;
    result = clamp_value(direction == 0 ? v - h : v + h);
  } else if (g_ws_bd_margin < 0) {
    result = direction == 0 ? 0 : kMaxValue;
  } else if (g_ws_bd_margin > 0) {
    result = direction == 0 ? v - g_ws_bd_margin : v + g_ws_bd_margin;
  }
  if (!from_interp)
    psx_ws_backdrop_ring_note(0, direction == 0 ? 1 : 2, delta < 0 ? -delta : delta, value, (uint32_t)result, 0, 0, 0,
                              0, 0);
  return (uint32_t)result;
}

int psx_ws_backdrop_ring_json(char *buf, int size) {
  if (!buf || size <= 0) return 0;
  const int n = (int)ring.size();
  int len = std::snprintf(buf, (size_t)size, "\"seq\":%u,\"n\":%d,\"ents\":[", (uint32_t)ring.total, n);
  if (len >= size) return size - 1;
  const qv::diag::RingView<RingEntry> view = ring.view();
  for (int i = 0; i < n && size - len >= 200; i++) {
    const RingEntry &e = view.from_oldest((uint64_t)i);
    len += std::snprintf(buf + len, (size_t)(size - len),
                         "%s{\"f\":%u,\"pc\":\"%08x\",\"k\":%d,\"wc\":%d,\"o\":%d,\"fin\":%d,\"ext\":%d,\"cam\":%d,"
                         "\"cnt\":%d,\"base\":\"%08x\",\"dl\":\"%08x\"}",
                         i ? "," : "", e.frame, e.pc, e.k, e.wc, (int16_t)e.o, (int16_t)e.fin, e.ext, e.cam, e.cnt,
                         e.base, e.dl);
  }
  if (size - len >= 2) len += std::snprintf(buf + len, (size_t)(size - len), "]");
  return len;
}

}  // extern "C"
