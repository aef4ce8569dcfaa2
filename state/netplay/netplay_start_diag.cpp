// state/netplay/netplay_start_diag.cpp — see netplay_start_diag.h.
#include "state/netplay/netplay_start_diag.h"

#include <cstdio>
#include <cstring>

#include "diag/switches.h"
#include "platform/clock.h"

namespace {

// A clear bit means pressed: buttons 0xFFF7 reads as Start held, 0xFFFF as released.
constexpr uint16_t kStartBit = 1u << 3;  // active low
constexpr int kConsumerSlots = 2;

// These values index both kSwitches and the cache, so the table's rows must keep this order.
enum Switch {
  kBisect,
  kNoGcUpdate,
  kNoTipholdCapture,
  kNoCatchup,
  kNoReplayProduce,
  kSpin,
  kConsumer,
  kSwitchCount
};

struct SwitchInfo {
  const char *name;
  const char *announcement;  // null: none
  bool flush;
};
const SwitchInfo kSwitches[kSwitchCount] = {
    {"PSX_START_BISECT",
     "quorvalen: start-bisect ON (PSX_START_BISECT=1 — every SDL/cap/stage/sio Start sample; hold Start 1s offline "
     "+ online; compare streams)\n",
     true},
    {"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", "quorvalen: start-bisect NO GameControllerUpdate in admit spin\n",
     false},
    {"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", "quorvalen: start-bisect NO TipHold capture refresh\n", false},
    {"PSX_START_BISECT_NO_CATCHUP", "quorvalen: start-bisect NO catch-up budget\n", false},
    {"PSX_START_BISECT_NO_REPLAY_PRODUCE", "quorvalen: start-bisect NO Replay tip produce\n", false},
    {"PSX_START_BISECT_SPIN", nullptr, false},
    {"PSX_START_CONSUMER",
     "quorvalen: start-consumer ON (PSX_START_CONSUMER=1 — per-sim Start bit at SIO apply; hold Start offline + "
     "online; compare game-visible timelines)\n",
     true},
};

struct ConsumerSlot {
  uint32_t last_frame = 0;
  bool last_start = false;
  bool written = false;
};

struct StartDiag {
  // Zero already means "read and off", so the constructor has to fill this with -1; otherwise no
  // switch would ever be looked up.
  int cached[kSwitchCount];  // -1 unknown, else 0 or 1
  uint32_t bisect_lines = 0;
  uint32_t offline_frames = 0;
  uint32_t consumer_lines = 0;
  ConsumerSlot slots[kConsumerSlots];
  StartDiag() {
    for (int &c : cached) c = -1;
  }
};
StartDiag s;

// The first call for a switch looks it up, caches the answer and prints the announcement; later
// calls return from the cache, so the text appears once until psx_start_diag_reset.
int query(Switch which) {
  int &c = s.cached[which];
  if (c >= 0) return c;
  const SwitchInfo &info = kSwitches[which];
  const char *v = psx_env_value(info.name);
  c = v && std::strcmp(v, "1") == 0 ? 1 : 0;
  if (c && info.announcement) {
    std::fputs(info.announcement, stderr);
    if (info.flush) std::fflush(stderr);
  }
  return c;
}

// Milliseconds cut to 32 bits, which wrap after about 49.7 days; compare stamps by unsigned
// difference.
uint32_t wall_ms() { return uint32_t(qv::platform::monotonic_ns() / 1000000u); }

const char *stage(int v) { return v < 0 ? "na" : (v ? "1" : "0"); }

}  // namespace

extern "C" {

int psx_start_bisect_enabled(void) { return query(kBisect); }
int psx_start_bisect_no_gc_update_in_admit(void) { return query(kNoGcUpdate); }
int psx_start_bisect_no_tiphold_capture(void) { return query(kNoTipholdCapture); }
int psx_start_bisect_no_catchup(void) { return query(kNoCatchup); }
int psx_start_bisect_no_replay_produce(void) { return query(kNoReplayProduce); }
int psx_start_bisect_spin_log(void) { return query(kSpin); }
int psx_start_consumer_enabled(void) { return query(kConsumer); }

int psx_start_bisect_log(const char *path, uint32_t sim_frame, int sdl, int cap, int deb, int sio, int latch,
                         int tip_hold, int resimulating) {
  if (!psx_start_bisect_enabled()) return 0;
  // Counts only lines really written, so a gap in n within a captured log means lost output.
  ++s.bisect_lines;
  std::fprintf(stderr,
               "quorvalen: start-bisect n=%u mode=%s path=%s wall_ms=%u sim=%u sdl=%s cap=%s deb=%s sio=%s latch=%d "
               "tip_hold=%d resim=%d\n",
               s.bisect_lines, "offline", path ? path : "?", wall_ms(), sim_frame, stage(sdl), stage(cap), stage(deb),
               stage(sio), latch ? 1 : 0, tip_hold ? 1 : 0, resimulating ? 1 : 0);
  std::fflush(stderr);
  return 1;
}

uint32_t psx_start_consumer_offline_frame(void) {
  if (!psx_start_consumer_enabled()) return 0;
  // Counts up before returning, so the first frame is 1 and 0 stays free to mean that the trace is
  // off.
  return ++s.offline_frames;
}

void psx_start_consumer_note(int slot, uint32_t sim_frame, uint16_t buttons) {
  // The slot is tested first, so a call for another slot neither indexes the array nor triggers
  // the switch's lookup and announcement.
  if (slot < 0 || slot >= kConsumerSlots || !psx_start_consumer_enabled()) return;
  ConsumerSlot &c = s.slots[slot];
  const bool start = (buttons & kStartBit) == 0;
  const char *edge = "-";
  // The first note of a slot has nothing to compare with and keeps "-", even when Start is already
  // held.
  if (c.written && start != c.last_start) edge = start ? "↓" : "↑";
  // Drops repeats within one frame but lets a change through. Notes of frame 10 held, 10 held, 10
  // released and 11 released write three lines: the first, the third with an up edge, and the
  // fourth with "-".
  if (c.written && sim_frame == c.last_frame && start == c.last_start) return;
  ++s.consumer_lines;
  std::fprintf(stderr,
               "quorvalen: start-consumer n=%u mode=%s sim=%u slot=%d start=%d edge=%s buttons=%04x wall_ms=%u "
               "resim=%d\n",
               s.consumer_lines, "offline", sim_frame, slot, start ? 1 : 0, edge, buttons, wall_ms(), 0);
  std::fflush(stderr);
  // Stored only after a line is written, so the next call compares against the last line in the
  // log.
  c.last_frame = sim_frame;
  c.last_start = start;
  c.written = true;
}

// Assigning a fresh object runs the constructor again: the caches return to -1, line numbers
// restart and the slots forget their last state.
void psx_start_diag_reset(void) { s = StartDiag(); }

}  // extern "C"
