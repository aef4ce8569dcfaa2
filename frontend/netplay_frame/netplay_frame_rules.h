// frontend/netplay_frame/netplay_frame_rules.h — the arithmetic of the frontend's
// netplay glue, apart from SDL and the renderers: the hold interval of a
// waiting session's re-presents, the admission stall limit, the split
// view's display aspect, the part of the picture a player is shown, and the
// present-gap statistics.
#pragma once

#include <cstdint>

// Milliseconds between re-presents of the held frame: the host frame period
// rounded, at most 33 and at least 8.
int netplay_hold_interval_ms(double frame_period_ms);

// PSX_NET_ADMIT_STALL_MS as the admission wait reads it: a value from 2,000
// to 600,000 ms, anything else (unset included) 20,000.
uint32_t netplay_admit_stall_limit_ms(const char *text);

// PSX_NET_FMV_PRESENT_DIV as the movie thinning reads it: one unsigned
// decimal number from 1 to 8; anything else (unset included) 2.
uint32_t netplay_fmv_present_div(const char *text);

// The display aspect of the netplay split view. setting: 1 "16:9", 2
// "21:9", 3 "adaptive", 4 "fixed"; for "fixed" the configured aspect picks
// 21:9 only when it is exactly 21:9. fixed_* is the fixed aspect to set;
// adaptive is set for "adaptive" (21:9 at the widest).
struct NetplayViewportAspect {
  int fixed_num = 0, fixed_den = 0;
  bool adaptive = false;
};
NetplayViewportAspect netplay_viewport_aspect(int setting, int video_num, int video_den);

// The gaps between presents of a session, in SDL milliseconds: at most 128
// are kept; a first present, or a clock that went back, records none.
struct NetplayPresentGaps {
  static constexpr int kMax = 128;
  uint32_t last_ms = 0;
  int count = 0;
  uint32_t gaps[kMax] = {};
  void note(uint32_t now_ms);
};

// The part of the displayed picture this player is shown: the netplay
// layer's local view (kind 1), or this port's half of a vertical split
// screen (kind 2: the split layout is configured, a session runs, the last
// frame was split and the port is 0 or 1); kind 0 is the whole picture. The
// rectangle is in display pixels and lies inside the picture; a local view
// that misses the picture shows the whole of it.
struct NetplayViewFacts {
  int display_w = 0, lines = 0;               // the picture
  bool local_view = false;                    // the netplay layer gave a view
  int view_x = 0, view_y = 0, view_w = 0, view_h = 0;
  bool split_layout = false;                  // game.toml asks for a vertical split
  bool session_active = false, split_frame = false;
  int local_port = -1;
};
struct NetplayPresentView {
  int kind = 0;  // 0 whole picture, 1 local view, 2 split half
  int x = 0, y = 0, w = 0, h = 0;
};
NetplayPresentView netplay_present_view(const NetplayViewFacts &f);

// The 95th percentile and the largest of the gaps: elements (n x 95 - 95) /
// 100 and n - 1 of the gaps sorted ascending; both 0 without any.
void netplay_present_gap_stats(const NetplayPresentGaps &g, uint32_t *p95, uint32_t *max);
