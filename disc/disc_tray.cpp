// disc/disc_tray.cpp — the multi-disc tray.
//
// The drive side (the roster, the swap and the lid cycle) belongs to the
// CD-ROM controller; the tray decides whether a request may run and keeps
// the rest of the session in step with the disc that ends up in the drive.
#include "disc/disc_tray.h"

#include "devices/device_session.h"
#include "diag/trace/seq_ring.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_session.h"

namespace {

struct DiscTrayState {
  qv::diag::SeqRing<PsxDiscTrayEvent, PSX_DISC_TRAY_LOG_ENTRIES> log;  // one entry per operation
  PsxDiscTrayHostHook hook;
  void *hook_ctx;
  PsxDiscTraySessionHooks session;
  int32_t episode_disc;  // the scripted request being served
  int32_t attempted;     // it was tried in this episode
};
DiscTrayState s_tray{};

int rewind_discard_history() {
  return s_tray.session.rewind_discard_history ? s_tray.session.rewind_discard_history() : 0;
}

void note_slots_changed() {
  if (s_tray.session.savestate_menu_note_slots_changed) s_tray.session.savestate_menu_note_slots_changed();
}

bool netplay_active() { return g_psx_session.netplay_active() != 0; }

void record(int origin, int requested, int from, int to, int result, int rewind_dropped) {
  PsxDiscTrayEvent &e = s_tray.log.push_numbered();
  e.cycle = psx_cycle_count;
  e.origin = origin;
  e.requested = requested;
  e.from = from;
  e.to = to;
  e.result = result;
  e.rewind_dropped = rewind_dropped;
}

}  // namespace

extern "C" {

void psx_disc_tray_set_session_hooks(const PsxDiscTraySessionHooks *hooks) {
  s_tray.session = hooks ? *hooks : PsxDiscTraySessionHooks{};
}

int psx_disc_tray_cycle(int disc, int origin) {
  const int count = cdrom_disc_roster_count();
  int result = PSX_DISC_TRAY_OK;
  int from = 0, to = 0, dropped = 0;
  if (count < 2) {
    if (disc != 0) {
      result = PSX_DISC_TRAY_NO_ROSTER;
    } else if (netplay_active()) {
      result = PSX_DISC_TRAY_NETPLAY;
    } else {
      debug_force_cd_reinsert();
    }
  } else {
    from = to = cdrom_disc_selected();
    if (disc < 0 || disc > count) {
      result = PSX_DISC_TRAY_OUT_OF_RANGE;
    } else if (netplay_active()) {
      result = PSX_DISC_TRAY_NETPLAY;
    } else if (disc == 0) {
      debug_force_cd_reinsert();
    } else {
      const bool selected = cdrom_disc_select(disc) != 0;
      to = selected ? cdrom_disc_selected() : 0;
      if (!selected) {
        // The drive is empty now: no snapshot of the old disc may be
        // rewound into, but there is no new disc to announce.
        dropped = rewind_discard_history();
        result = PSX_DISC_TRAY_OPEN_FAILED;
      } else if (disc == from) {
        note_slots_changed();
      } else {
        dropped = rewind_discard_history();
        note_slots_changed();
        if (s_tray.hook) s_tray.hook(s_tray.hook_ctx, disc, cdrom_disc_roster_path(disc));
      }
    }
  }
  record(origin, disc, from, to, result, dropped);
  return result;
}

int psx_disc_tray_auto_poll(int disc, int enabled) {
  if (disc != s_tray.episode_disc) {
    s_tray.episode_disc = disc;
    s_tray.attempted = 0;
  }
  if (disc <= 0 || !enabled || s_tray.attempted) return -1;
  // Already in the drive: the episode stays untried, so a later change away
  // from this disc is undone once.
  if (cdrom_disc_roster_count() >= 2 && disc == cdrom_disc_selected()) return -1;
  s_tray.attempted = 1;
  return psx_disc_tray_cycle(disc, PSX_DISC_TRAY_FROM_AUTO);
}

void psx_disc_tray_reset_session(void) {
  s_tray.episode_disc = 0;
  s_tray.attempted = 0;
}

void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook hook, void *context) {
  s_tray.hook = hook;
  s_tray.hook_ctx = hook ? context : nullptr;
}

int psx_disc_tray_disc_count(void) {
  const int count = cdrom_disc_roster_count();
  return count >= 2 ? count : 0;
}

int psx_disc_tray_mounted_disc(void) { return cdrom_disc_roster_count() >= 2 ? cdrom_disc_selected() : 0; }

const char *psx_disc_tray_disc_path(int disc) {
  return cdrom_disc_roster_count() >= 2 ? cdrom_disc_roster_path(disc) : nullptr;
}

const char *psx_disc_tray_result_name(int code) {
  switch (code) {
    case PSX_DISC_TRAY_OK: return "ok";
    case PSX_DISC_TRAY_NO_ROSTER: return "no_roster";
    case PSX_DISC_TRAY_OUT_OF_RANGE: return "out_of_range";
    case PSX_DISC_TRAY_NETPLAY: return "netplay";
    case PSX_DISC_TRAY_OPEN_FAILED: return "open_failed";
    default: return "unknown";
  }
}

const char *psx_disc_tray_origin_name(int code) {
  switch (code) {
    case PSX_DISC_TRAY_FROM_MENU: return "menu";
    case PSX_DISC_TRAY_FROM_HOTKEY_REINSERT: return "hotkey_reinsert";
    case PSX_DISC_TRAY_FROM_DEBUG_SELECT: return "debug_select";
    case PSX_DISC_TRAY_FROM_DEBUG_REINSERT: return "debug_reinsert";
    case PSX_DISC_TRAY_FROM_DEBUG_MENU: return "debug_menu";
    case PSX_DISC_TRAY_FROM_AUTO: return "auto";
    default: return "unknown";
  }
}

uint64_t psx_disc_tray_log(const PsxDiscTrayEvent **out) {
  if (out) *out = s_tray.log.slots;
  return s_tray.log.total;
}

}  // extern "C"
