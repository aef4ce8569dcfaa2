// devices/cdrom/cdrom_savestate_boost.cpp — the CD-ROM's catch-up after a savestate
// or rewind load, and the re-basing of its deadlines after a restore.
//
// A state saved in the middle of a long seek or a slow read would make the
// player wait it out again after every load. For 180 host frames after a
// load every pending delay of the drive is capped at 4,096 cycles, once at
// the load and again every host frame, so chains of commands (seek, read,
// pause) also finish quickly.
#include <algorithm>
#include <cstdio>

#include "devices/cdrom/cdrom_internal.h"
#include "diag/switches.h"
#include "runtime/include/psx_host.h"

namespace qv::cdrom {
namespace {

bool data_read_without_xa() { return s_cdrom.reading && !s_cdrom.xa_stream_active; }

void apply_cap(bool probe) {
  const uint64_t t = now(), cap = static_cast<uint64_t>(kBoostDelayCap);
  if (s_cdrom.pending.active && s_cdrom.pending.due > t + cap) {
    if (probe) {
      const uint64_t left = std::min<uint64_t>(s_cdrom.pending.due - t, 0x7FFFFFFFu);
      std::fprintf(stderr, "cdrom: savestate clamped pending cmd=0x%02X delay %d -> %d\n", s_cdrom.pending.cmd,
                   static_cast<int>(left), kBoostDelayCap);
    }
    s_cdrom.pending.due = t + cap;
  }
  if (data_read_without_xa() && s_cdrom.read_delay > kBoostDelayCap) {
    if (probe) std::fprintf(stderr, "cdrom: savestate clamped read_delay %d -> %d\n", s_cdrom.read_delay, kBoostDelayCap);
    s_cdrom.read_delay = kBoostDelayCap;
    timing_set_next_due(t + cap);
  }
  if (s_cdrom.irq_present_due > t + cap) s_cdrom.irq_present_due = t + cap;
}

}  // namespace

void note_boost_overwrite(uint8_t previous, uint8_t level) {
  if (s_cdrom.savestate_boost_vblanks <= 0) return;
  const uint32_t frame = psx_host_frame32();
  if (g_cd_overwrite_count++ == 0) {
    g_cd_overwrite_first_prev = previous;
    g_cd_overwrite_first_new = level;
    g_cd_overwrite_first_frame = frame;
  }
  g_cd_overwrite_last_prev = previous;
  g_cd_overwrite_last_new = level;
  g_cd_overwrite_last_frame = frame;
}

}  // namespace qv::cdrom

using namespace qv::cdrom;

uint32_t g_cd_overwrite_count = 0;
uint32_t g_cd_overwrite_first_prev = 0, g_cd_overwrite_first_new = 0, g_cd_overwrite_first_frame = 0;
uint32_t g_cd_overwrite_last_prev = 0, g_cd_overwrite_last_new = 0, g_cd_overwrite_last_frame = 0;

extern "C" {

void cdrom_accelerate_after_savestate(void) {
  s_cdrom.savestate_boost_vblanks = kBoostVblanks;
  const bool probe = psx_switch_rule("PSX_POST_LOAD_PROBE", PSX_SWITCH_ONLY_ONE) != 0;
  apply_cap(probe);
  if (probe) {
    std::fprintf(stderr, "cdrom: savestate boost armed for %d vblanks (delay cap %d)\n", kBoostVblanks,
                 kBoostDelayCap);
    std::fflush(stderr);
  }
}

void cdrom_savestate_boost_vblank(void) {
  if (s_cdrom.savestate_boost_vblanks <= 0) return;
  apply_cap(false);
  --s_cdrom.savestate_boost_vblanks;
}

int cdrom_savestate_cd_wait_active(void) {
  if (s_cdrom.savestate_boost_vblanks <= 0) return 0;
  return (s_cdrom.pending.active && s_cdrom.pending.due > now()) || data_read_without_xa() ? 1 : 0;
}

int cdrom_savestate_boost_vblanks_remaining(void) { return s_cdrom.savestate_boost_vblanks; }

void cdrom_resync_deadlines_after_restore(void) {
  if (s_cdrom.reading && s_cdrom.read_delay > 0) timing_set_next_due(now() + static_cast<uint64_t>(s_cdrom.read_delay));
  else if (!s_cdrom.reading) timing_set_next_due(0);
  s_cdrom.lid = LidState{};
  s_cdrom.lid_irq_pending = 0;
  refresh_pace();
}

}  // extern "C"
