// state/rewind/psx_rewind_browser.cpp — the rewind browser: opening and closing it
// with its messages, stepping through the snapshots with edge detection and
// auto-repeat, choosing one to load, and the slide in and out.
#include <algorithm>
#include <cmath>

#include "state/rewind/psx_rewind.h"
#include "state/rewind/rewind_internal.h"
#include "state/state_core.h"
#include "state/state_host.h"

namespace {

using qv::state::rewind;
using qv::state::RewindState;

constexpr uint32_t kRepeatDelayMs = 280, kRepeatEveryMs = 70;
constexpr double kSlideMs = 180.0;

void step(int delta) {
  RewindState &s = rewind();
  // An empty history would give the clamp an upper bound of -1, below its lower one, which
  // std::clamp does not allow.
  if (s.count == 0) return;
  // Stops at both ends without wrapping: with 5 snapshots, a step of 1 from index 4 stays at 4.
  s.sel = std::clamp(s.sel + delta, 0, s.count - 1);
  s.panel_dirty = 1;
}

void store_held(int left, int right, int accept, int cancel) {
  RewindState &s = rewind();
  s.left_was = left;
  s.right_was = right;
  s.acc_was = accept;
  s.can_was = cancel;
}

// The selected snapshot is loaded at the next safe point.
bool accept_selected() {
  RewindState &s = rewind();
  if (s.count == 0) return false;
  s.load_pending = 1;
  // Remembers the snapshot by its tick rather than its index, and reads it before the browser
  // closes.
  s.load_tick = s.thumbs[s.sel].tick;
  qv::state::rewind_close();
  return true;
}

}  // namespace

extern "C" {

int psx_rewind_toggle(void) {
  RewindState &s = rewind();
  // Checks run from general to specific. Only the title block still lets an open browser close;
  // the two refusals before it leave it as it is.
  if (!qv::state::rewind_ready()) {
    qv::state::host::osd_push("Rewind is off — enable it in Settings", 1800);
    return 0;
  }
  if (qv::state::core().netplay_active()) {
    qv::state::host::osd_push("Rewind off during netplay", 1500);
    return 0;
  }
  if (s.title_blocked) {
    if (s.open) {
      qv::state::rewind_close();
      return 1;
    }
    qv::state::host::osd_push("Rewind is off in this mode", 1500);
    return 0;
  }
  if (s.open) {
    qv::state::rewind_close();
    return 1;
  }
  s.open = 1;
  s.anim_dir = 1;
  s.anim_t0 = 0;
  // Whatever is still held from the hotkey must be let go before it acts.
  store_held(1, 1, 1, 1);
  // With no repeat direction set, a direction held since before the opening cannot start
  // repeating.
  s.rep_dir = 0;
  if (s.count > 0) {
    s.sel = s.count - 1;
    qv::state::host::osd_push("Rewind", 1200);
  } else {
    qv::state::host::osd_push("Rewind (no snaps yet)", 1200);
  }
  s.panel_dirty = 1;
  return 1;
}

void psx_rewind_nav_held(int left, int right, int accept, int cancel, uint32_t now_ms) {
  RewindState &s = rewind();
  if (!s.open) return;
  left = left ? 1 : 0;
  right = right ? 1 : 0;
  accept = accept ? 1 : 0;
  cancel = cancel ? 1 : 0;
  // Edges compare with the previous call, so they must be taken before store_held replaces that
  // state. Cancel outranks accept, and both outrank movement.
  const bool left_edge = left && !s.left_was, right_edge = right && !s.right_was;
  const bool accept_edge = accept && !s.acc_was, cancel_edge = cancel && !s.can_was;
  store_held(left, right, accept, cancel);
  if (cancel_edge) {
    qv::state::rewind_close();
    return;
  }
  if (accept_edge) {
    // With no snapshots this does nothing and the browser stays open.
    accept_selected();
    return;
  }
  if (left_edge) {
    step(-1);
    s.rep_dir = -1;
    // Pressed at 1000 ms, it steps at once, again from 1280 ms, and then every 70 ms while held.
    s.rep_next = now_ms + kRepeatDelayMs;
  } else if (right_edge) {
    step(1);
    s.rep_dir = 1;
    s.rep_next = now_ms + kRepeatDelayMs;
  } else if (left || right) {
    const int held = left ? -1 : 1;
    // Repeats only the direction whose press came last. The signed difference keeps the comparison
    // right when the millisecond counter wraps.
    if (s.rep_dir == held && int32_t(now_ms - s.rep_next) >= 0) {
      step(held);
      s.rep_next = now_ms + kRepeatEveryMs;
    }
  } else {
    s.rep_dir = 0;
  }
}

// The open test comes first, so a closed browser never queues a load.
int psx_rewind_accept(void) { return rewind().open && accept_selected() ? 1 : 0; }

int psx_rewind_cancel(void) {
  if (!rewind().open) return 0;
  qv::state::rewind_close();
  return 1;
}

void psx_rewind_move(int delta) {
  if (rewind().open) step(delta);
}

void psx_rewind_present_tick(uint32_t now_ms) {
  RewindState &s = rewind();
  if (s.anim_dir == 0) return;
  // Zero means the slide has no start time yet, so a clock reading of 0 is stored as 1. The
  // resulting elapsed time of -1 is raised to 0 below.
  if (s.anim_t0 == 0) s.anim_t0 = now_ms ? now_ms : 1;
  const double elapsed = std::max(0.0, double(int32_t(now_ms - s.anim_t0)));
  const double p = std::min(elapsed / kSlideMs, 1.0);
  // Eases out, fast at first: after 90 of the 180 ms, p is 0.5 and e is 0.75, so the slide stands
  // at 0.75 opening or 0.25 closing.
  const double e = 1.0 - (1.0 - p) * (1.0 - p);
  if (s.anim_dir > 0) {
    s.slide = float(e);
    // Snaps to the exact end and stops the animation, so rounding cannot leave the strip just
    // short of it.
    if (e >= 0.999) {
      s.slide = 1.0f;
      s.anim_dir = 0;
    }
  } else {
    s.slide = float(1.0 - e);
    if (1.0 - e <= 0.001) {
      s.slide = 0.0f;
      s.anim_dir = 0;
    }
  }
}

}  // extern "C"
