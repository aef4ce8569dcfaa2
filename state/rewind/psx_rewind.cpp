// state/rewind/psx_rewind.cpp — rewind's settings and their resolution, the
// snapshot ring and thumbnails it keeps, the capture cadence, blocking, the
// history's discard and the shutdown.
//
// Rewind keeps the recent past as machine snapshots taken every few frames
// (more often while a movie plays), each with a thumbnail of the picture;
// the browser (psx_rewind_browser.cpp) steps through them and the safe
// point (psx_rewind_poll.cpp) takes and loads them.
#include "state/rewind/psx_rewind.h"

#include <cstdlib>

#include "diag/log.h"
#include "diag/switches.h"
#include "disc/disc_tray.h"
#include "state/rewind/rewind_internal.h"
#include "state/savestate/psx_savestate_menu.h"
#include "state/state_core.h"

namespace qv::state {
namespace {

// Both tables must stay in ascending order: nearest() settles ties in favour of the earlier entry.
constexpr uint32_t kIntervals[] = {1, 4, 8, 12, 15};
constexpr uint32_t kDepths[] = {50, 100, 150, 200};
constexpr uint32_t kEnvIntervalMax = 60, kEnvFmvMax = 16, kEnvDepthMin = 4, kEnvDepthMax = 200;
constexpr uint32_t kDefaultInterval = 15, kDefaultFmv = 4, kDefaultDepth = 50;

template <size_t N>
uint32_t nearest(uint32_t v, const uint32_t (&choices)[N]) {
  uint32_t best = choices[0];
  for (uint32_t c : choices) {
    // Subtracts the smaller from the larger, since an unsigned difference would wrap. For 10
    // frames, 8 and 12 are both 2 away and 8 stays.
    const uint32_t d = c > v ? c - v : v - c, bd = best > v ? best - v : v - best;
    if (d < bd) best = c;  // strictly nearer: a tie keeps the smaller
  }
  return best;
}

// A variable set and non-empty, as its integer value (unsigned, so that a
// negative number compares above every limit).
bool env_number(const char *name, uint32_t &out) {
  const char *v = psx_env_value(name);
  if (!v || !v[0]) return false;
  // Text without digits still counts as set and gives 0, which the callers raise to their minimum.
  out = uint32_t(std::strtol(v, nullptr, 10));
  return true;
}

// Nulls the pointers after release, so a second call frees no thumbnail block twice and
// rewind_ready() turns false.
void free_history() {
  RewindState &s = rewind();
  rbe_snap_ring_destroy(s.ring);
  s.ring = nullptr;
  std::free(s.thumbs);
  s.thumbs = nullptr;
  s.alloc_depth = 0;
}

// A disc change makes the snapshots and the slot list of the other disc
// meaningless.
const PsxDiscTraySessionHooks kTrayHooks = {psx_rewind_discard_history, psx_savestate_menu_note_slots_changed};
// The initialiser runs for its side effect, registering the hooks during static initialisation;
// the value itself is not read.
[[maybe_unused]] const bool kTrayHooksSet = (psx_disc_tray_set_session_hooks(&kTrayHooks), true);

// Leaves the settings, the title block and the capture clock alone; configure resets the clock
// itself.
void clear_run_state() {
  RewindState &s = rewind();
  s.count = 0;
  s.configured = 0;
  s.open = 0;
  s.slide = 0.0f;
  s.anim_dir = 0;
  s.load_pending = 0;
  s.capture_due = 0;
}

}  // namespace

uint32_t rewind_snap_interval(uint32_t frames) {
  if (frames == 0) frames = 1;
  return frames > 15 ? 15 : nearest(frames, kIntervals);
}

uint32_t rewind_snap_depth(uint32_t snapshots) { return nearest(snapshots, kDepths); }

void rewind_resolve_settings() {
  RewindState &s = rewind();
  // -1 marks settings not yet resolved. Once past this point the environment numbers are not read
  // again, and later setter calls write the live values directly.
  if (s.enabled != -1) return;
  const char *on = psx_env_value("PSX_REWIND");
  s.enabled = on && on[0] ? (on[0] != '0') : (s.enabled_pref == 1);

  uint32_t v = 0;
  // Limits first, then snaps: 60 passes the limit and becomes 15, and "-1" wraps to a huge number,
  // so it too ends at 15.
  if (env_number("PSX_REWIND_INTERVAL", v)) v = v == 0 ? 1 : (v > kEnvIntervalMax ? kEnvIntervalMax : v);
  else v = s.interval_pref > 0 ? uint32_t(s.interval_pref) : kDefaultInterval;
  s.interval = rewind_snap_interval(v);

  // The movie interval is limited but not snapped to the table, so 6 stays 6.
  if (env_number("PSX_REWIND_FMV_INTERVAL", v)) s.fmv_interval = v == 0 ? 1 : (v > kEnvFmvMax ? kEnvFmvMax : v);
  else s.fmv_interval = kDefaultFmv;

  // 120 snaps to 100, while "-1" compares above the maximum and gives 200.
  if (env_number("PSX_REWIND_DEPTH", v)) v = v < kEnvDepthMin ? kEnvDepthMin : (v > kEnvDepthMax ? kEnvDepthMax : v);
  else v = s.depth_pref > 0 ? uint32_t(s.depth_pref) : kDefaultDepth;
  s.depth = rewind_snap_depth(v);
}

// Resolves the settings first, so it may be the first call made; it stays false until configure
// has succeeded.
bool rewind_ready() {
  rewind_resolve_settings();
  const RewindState &s = rewind();
  return s.enabled == 1 && s.configured && s.ring;
}

// Only starts the slide out. The zero start time makes the next present tick stamp its own clock,
// and the strip remains visible until that slide ends.
void rewind_close() {
  RewindState &s = rewind();
  s.open = 0;
  s.anim_dir = -1;
  s.anim_t0 = 0;
}

}  // namespace qv::state

using qv::state::rewind;
using qv::state::RewindState;

extern "C" {

void psx_rewind_set_enabled(int on) {
  RewindState &s = rewind();
  s.enabled_pref = on ? 1 : 0;
  const char *env = psx_env_value("PSX_REWIND");
  // A non-empty PSX_REWIND keeps the upper hand; the preference is stored either way. Before
  // resolution only the preference changes.
  if ((!env || !env[0]) && s.enabled != -1) s.enabled = s.enabled_pref;
}

void psx_rewind_set_depth(int depth) {
  RewindState &s = rewind();
  uint32_t v = uint32_t(depth);
  v = v < 4 ? 4 : (v > 200 ? 200 : v);
  s.depth_pref = int(qv::state::rewind_snap_depth(v));
  // Changes the wanted depth only. The ring and thumbnails keep the size recorded in alloc_depth
  // until the next configure.
  if (s.enabled != -1) s.depth = uint32_t(s.depth_pref);
}

void psx_rewind_set_interval(int interval) {
  RewindState &s = rewind();
  // A negative interval becomes a huge unsigned number and ends at 15, while 0 becomes 1.
  s.interval_pref = int(qv::state::rewind_snap_interval(uint32_t(interval)));
  if (s.enabled != -1) s.interval = uint32_t(s.interval_pref);
}

// Returns before touching anything when rewind is off; otherwise it drops the old history and
// builds a new one from the resolved depth.
void psx_rewind_configure(uint32_t bios_checksum, uint32_t entry_pc) {
  qv::state::rewind_resolve_settings();
  RewindState &s = rewind();
  if (s.enabled != 1) return;
  qv::state::free_history();
  qv::state::clear_run_state();
  s.bios = bios_checksum;
  s.entry = entry_pc;
  s.ring = rbe_snap_ring_create(s.depth);
  s.thumbs = static_cast<qv::state::RewindThumb *>(std::calloc(s.depth, sizeof(qv::state::RewindThumb)));
  // Either allocation may fail alone, so both are released together, and rewind then stays off
  // until it is enabled again.
  if (!s.ring || !s.thumbs) {
    qv::state::free_history();
    qv::state::clear_run_state();
    psx_log("quorvalen: rewind alloc failed — disabled\n");
    s.enabled = 0;
    return;
  }
  s.alloc_depth = s.depth;
  s.configured = 1;
  s.frame = 0;
  s.last_capture_frame = qv::state::kNoCapture;
  s.sel = 0;
  s.panel_dirty = 1;
  psx_log("quorvalen: rewind on (interval=%u fmv=%u depth=%u ~%.1fs) — F8 / View / L3\n", s.interval, s.fmv_interval,
          s.depth, double(s.interval) * double(s.depth) / 60.0);
}

int psx_rewind_enabled(void) { return qv::state::rewind_ready() ? 1 : 0; }

void psx_rewind_note_frame(void) {
  if (!qv::state::rewind_ready()) return;
  RewindState &s = rewind();
  // The frame counter stands still while browsing, blocked or in netplay, so that time does not
  // count towards the next capture.
  if (s.open || s.title_blocked || qv::state::core().netplay_active()) return;
  ++s.frame;
  uint32_t interval = s.interval;
  // A movie can only shorten the interval: with 15 and 4 it uses 4, with 1 and 4 it keeps 1.
  if (qv::state::core().video_playing() && s.fmv_interval < interval) interval = s.fmv_interval;
  // Only marks the capture as due; the safe point takes it. The first frame after a configure or
  // discard is due at once.
  if (s.last_capture_frame == qv::state::kNoCapture || s.frame - s.last_capture_frame >= interval) s.capture_due = 1;
}

void psx_rewind_set_title_blocked(int blocked) {
  RewindState &s = rewind();
  s.title_blocked = blocked ? 1 : 0;
  if (!s.title_blocked) return;
  // Drops a capture already due, so none is left over from before the block.
  s.capture_due = 0;
  if (s.open) qv::state::rewind_close();
}

int psx_rewind_discard_history(void) {
  RewindState &s = rewind();
  if (!s.configured || !s.ring) return 0;
  const int had = s.count;
  rbe_snap_ring_clear(s.ring);
  s.count = 0;
  s.sel = 0;
  s.load_pending = 0;
  // Lets the next counted frame request a fresh snapshot instead of waiting out the interval.
  s.last_capture_frame = qv::state::kNoCapture;
  s.panel_dirty = 1;
  return had;
}

void psx_rewind_shutdown(void) {
  qv::state::free_history();
  qv::state::clear_run_state();
}

void psx_rewind_reset_for_test(void) {
  // Must come before the assignment, which would overwrite the only pointers to the ring and
  // thumbnails.
  qv::state::free_history();
  rewind() = RewindState{};
}

}  // extern "C"
