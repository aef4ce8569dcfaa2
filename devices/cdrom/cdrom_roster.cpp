// devices/cdrom/cdrom_roster.cpp — the disc roster and disc swaps through the lid,
// the lid itself, the disc speed settings and warm routes.
//
// A disc change is what the guest would see on the console: the lid opens
// (shell-open status and a level-5 interrupt), reads fail for two seconds, the
// lid closes on the new disc without an interrupt, and the next GetStat shows
// the shell-open bit once.
#include <algorithm>
#include <cstring>

#include "devices/cdrom/cdrom_internal.h"
#include "disc/iso_interface.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_session.h"

namespace qv::cdrom {

// Stops every source of sound and data before it rewrites the status, then arms two things that
// lid_step() finishes: the closing deadline and the interrupt. The deadline is absolute, so
// calling this again while the lid is open starts the wait afresh.
void lid_open() {
  s_cdrom.stat_reg &= 0x7F;
  stop_read();
  stop_cdda();
  reset_xa_stream();
  reset_cd_audio();
  s_cdrom.stat_reg = 0x11;
  s_cdrom.lid.open = 1;
  s_cdrom.lid.shell_opened = 1;
  s_cdrom.lid.close_due = now() + kLidCycleCycles;
  s_cdrom.lid_irq_pending = 1;
  // Tried at once. If an earlier interrupt is still flagged, lid_irq_pending stays set and
  // lid_step() tries again on later calls.
  lid_irq_deliver();
  trace('O', 0, static_cast<uint32_t>(kLidCycleCycles));
  refresh_pace();
}

// The shell-open interrupt: stat 0x11 (shell open, error) and error code
// 0x08 (lid opened), at level 5; held while an earlier flag is unacknowledged.
bool lid_irq_deliver() {
  if (!s_cdrom.lid_irq_pending || s_cdrom.irq_flag != 0) return false;
  s_cdrom.stat_reg = 0x11;
  response_clear();
  response_push(0x11);
  response_push(0x08);
  flag_irq(5);
  s_cdrom.lid_irq_pending = 0;
  return true;
}

void lid_step() {
  // Delivery comes before the close check, because it writes status 0x11. When both fall in one
  // step, the closing status below must be the one that remains.
  lid_irq_deliver();
  if (s_cdrom.lid.open && now() >= s_cdrom.lid.close_due) {
    s_cdrom.lid.open = 0;
    s_cdrom.lid.close_due = 0;
    const bool disc = g_drive.iso_handle != nullptr;
    // The mask drops the error bit and the read, seek and play bits. From 0x11 the result is 0x12
    // with a disc (shell-open still latched, motor on) and 0x10 without one.
    s_cdrom.stat_reg = static_cast<uint8_t>((s_cdrom.stat_reg & 0x1E) | (disc ? 0x12 : 0x10));
    trace('w', 0, disc ? 1 : 0);
  }
}

// Drops the progress along a route but keeps the table and the counters. With warm_route_active at
// 0, reads go back to the ordinary pacing.
void warm_route_reset_tracking() {
  s_cdrom.warm_route_armed = 0;
  s_cdrom.warm_route_armed_lba = -1;
  s_cdrom.warm_route_active = 0;
  s_cdrom.warm_route_active_index = -1;
  s_cdrom.warm_route_next = 0;
  s_cdrom.warm_route_last_lba = -1;
}

void warm_routes_clear() {
  std::memset(s_cdrom.warm_routes, 0, sizeof s_cdrom.warm_routes);
  s_cdrom.warm_routes_count = 0;
  s_cdrom.warm_route_configured = s_cdrom.warm_route_enabled = 0;
  s_cdrom.warm_route_matches = s_cdrom.warm_route_mismatches = s_cdrom.warm_route_sectors = 0;
  s_cdrom.warm_route_consumer_waits = s_cdrom.warm_route_consumer_wait_cycles = 0;
  warm_route_reset_tracking();
}

// Follows the targets through idle, armed and active. With arm_lba 100 and entries 200, 300:
// target 100 arms, 200 activates with next = 1, 300 moves next to 2. Another 300 is accepted as a
// repeat, while 400 counts a mismatch and drops the route.
void warm_route_offer(int32_t t) {
  for (int i = 0; i < s_cdrom.warm_routes_count; ++i) {
    // Arm addresses are tested first, so one of them restarts the tracking even in the middle of
    // an active route, and no mismatch is counted.
    if (s_cdrom.warm_routes[i].arm_lba != t) continue;
    s_cdrom.warm_route_armed = 1;
    s_cdrom.warm_route_armed_lba = t;
    s_cdrom.warm_route_active = 0;
    s_cdrom.warm_route_active_index = -1;
    s_cdrom.warm_route_next = 0;
    s_cdrom.warm_route_last_lba = t;
    return;
  }
  if (s_cdrom.warm_route_active) {
    const int idx = s_cdrom.warm_route_active_index;
    bool mismatch;
    if (idx < 0 || idx >= s_cdrom.warm_routes_count) {
      mismatch = t != s_cdrom.warm_route_last_lba;
    } else if (t == s_cdrom.warm_route_last_lba) {
      mismatch = false;
    } else {
      const WarmRoute &r = s_cdrom.warm_routes[idx];
      // Once next reaches r.count the list is used up, and any new address that is not a repeat
      // ends the route.
      mismatch = !(s_cdrom.warm_route_next < r.count && r.lbas[s_cdrom.warm_route_next] == t);
      if (!mismatch) {
        s_cdrom.warm_route_last_lba = t;
        ++s_cdrom.warm_route_next;
      }
    }
    if (mismatch) {
      ++s_cdrom.warm_route_mismatches;
      warm_route_reset_tracking();
    }
    return;
  }
  if (!s_cdrom.warm_route_armed) return;
  for (int i = 0; i < s_cdrom.warm_routes_count; ++i) {
    const WarmRoute &r = s_cdrom.warm_routes[i];
    // Several routes may share an arm address; the first entry decides between them, and the
    // earliest registered wins a tie.
    if (r.arm_lba != s_cdrom.warm_route_armed_lba || r.lbas[0] != t) continue;
    s_cdrom.warm_route_active_index = i;
    ++s_cdrom.warm_route_matches;
    s_cdrom.warm_route_armed = 0;
    s_cdrom.warm_route_armed_lba = -1;
    s_cdrom.warm_route_active = 1;
    s_cdrom.warm_route_next = 1;
    s_cdrom.warm_route_last_lba = t;
    return;
  }
  // An armed route gets one chance: the first target that starts no route disarms it.
  ++s_cdrom.warm_route_mismatches;
  s_cdrom.warm_route_armed = 0;
  s_cdrom.warm_route_armed_lba = -1;
}

}  // namespace qv::cdrom

using namespace qv::cdrom;

extern "C" {

void cdrom_disc_roster_set(const char *const *paths, int count, int selected) {
  g_drive.roster_count = 0;
  g_drive.disc_selected = 0;
  if (!paths || count <= 0) return;
  for (int i = 0; i < std::min(count, 8); ++i) {
    const char *p = paths[i];
    if (!p) continue;
    const size_t n = std::strlen(p);
    // A path that does not fit together with its terminator is left out rather than cut short.
    if (n >= sizeof g_drive.roster[0]) continue;
    std::memcpy(g_drive.roster[g_drive.roster_count++], p, n + 1);
  }
  g_drive.disc_selected = selected > 0 && selected <= g_drive.roster_count ? selected : 0;
}

int cdrom_disc_roster_count(void) { return g_drive.roster_count; }

// Disc numbers start at 1, and 0 means none. The pointer leads into the roster itself, so the next
// cdrom_disc_roster_set() may change the text behind it.
const char *cdrom_disc_roster_path(int disc) {
  if (disc <= 0 || disc > g_drive.roster_count) return nullptr;
  return g_drive.roster[disc - 1];
}

int cdrom_disc_selected(void) { return g_drive.disc_selected; }

int cdrom_disc_select(int disc) {
  if (disc <= 0 || disc > g_drive.roster_count || !g_drive.roster[disc - 1][0]) return 0;
  // The lid opens before the image is closed, so the read and the CD audio are stopped while their
  // handle is still valid.
  lid_open();
  if (g_drive.iso_handle) iso_close(g_drive.iso_handle);
  g_drive.iso_handle = iso_open(g_drive.roster[disc - 1]);
  // The lid is already open here. With no handle, lid_step() later closes it on an empty drive.
  if (!g_drive.iso_handle) {
    g_drive.disc_selected = 0;
    return 0;
  }
  // Sectors buffered from the previous disc must not reach the guest as data of the new one.
  clear_ring_and_fifo();
  s_cdrom.last_sector_lba = -1;
  s_cdrom.last_sector_size = 0;
  s_cdrom.setloc_lba = -1;
  warm_route_reset_tracking();
  g_drive.disc_selected = disc;
  g_psx_session.savestate_set_disc_scope(g_drive.roster_count < 2 ? 0 : disc);
  trace('M', static_cast<uint32_t>(disc), 1);
  return 1;
}

void debug_force_cd_reinsert(void) { lid_open(); }

uint32_t cdrom_mounted_sector_count(void) { return g_drive.iso_handle ? iso_sector_count(g_drive.iso_handle) : 0; }

int cdrom_mounted_track_count(void) { return g_drive.iso_handle ? iso_track_count(g_drive.iso_handle) : 0; }

void cdrom_set_game_speed(int divisor) { g_game_divisor = divisor; }

// The speed stored by cdrom_set_game_speed() takes effect only here, whereas cdrom_set_speed()
// applies at once.
void cdrom_notify_game_started(void) { g_disc_speed_divisor = g_game_divisor; }

void cdrom_set_speed(int divisor) { g_disc_speed_divisor = divisor; }

void cdrom_set_instant_rate(int n) { g_instant_max_per_frame = std::clamp(n, 1, 4096); }

int cdrom_get_instant_rate(void) { return g_instant_max_per_frame; }

void cdrom_register_warm_route(int32_t arm_lba, const int32_t *entries, int count, int rate) {
  if (count <= 0 || count > kMaxWarmRouteEntries || !entries || arm_lba < 0 || s_cdrom.warm_routes_count >= kMaxWarmRoutes)
    return;
  WarmRoute &r = s_cdrom.warm_routes[s_cdrom.warm_routes_count++];
  r.arm_lba = arm_lba;
  std::memcpy(r.lbas, entries, sizeof(int32_t) * static_cast<size_t>(count));
  r.count = count;
  // The lower bound matters: warm_route_delay() divides by this rate without a check of its own.
  r.rate = std::clamp(rate, 1, 4096);
  s_cdrom.warm_route_configured = 1;
  s_cdrom.warm_route_enabled = 1;
  warm_route_reset_tracking();
}

// Disabling keeps the registered routes but forgets the progress, so a route must be armed again
// after it is re-enabled.
int cdrom_warm_route_set_enabled(int enabled) {
  s_cdrom.warm_route_enabled = enabled != 0;
  if (!s_cdrom.warm_route_enabled) warm_route_reset_tracking();
  return s_cdrom.warm_route_enabled;
}

int cdrom_xa_stream_active(void) { return s_cdrom.xa_stream_active; }

int cdrom_load_in_progress(void) {
  if (s_cdrom.xa_stream_active) return 0;
  if (s_cdrom.reading) return 1;
  const uint32_t total = cdrom_get_burst_total();
  if (!total) return 0;
  CdromBurst newest;
  cdrom_get_bursts(&newest, 1);
  // A load counts as running for 30 frames after its last burst, which bridges short gaps between
  // reads: last_frame 1000 still gives 1 at frame 1030 and 0 at 1031. The sum is taken in 64 bits
  // so that it cannot wrap.
  return uint64_t{newest.last_frame} + 30 >= *psx_host_frame_counter() ? 1 : 0;
}

int cdrom_data_read_active(void) { return s_cdrom.reading && !s_cdrom.xa_stream_active ? 1 : 0; }

int cdrom_fmv_stream_pending(void) {
  if (s_cdrom.xa_stream_active) return 1;
  return s_cdrom.reading && (s_cdrom.mode_reg & (kModeXaAdpcm | kModeWholeSector | kModeXaFilter)) ? 1 : 0;
}

}  // extern "C"
