// state/rewind/psx_rewind_poll.cpp — rewind at the guest's safe point: a snapshot
// chosen in the browser is loaded, or a due capture is taken.
//
// A capture resumes where the guest would have continued, like a savestate,
// and is skipped until a safe resume pc exists. A load forgets every
// snapshot newer than the one loaded and restarts dispatch at its pc; a tick
// no longer held, or a snapshot the loader refuses (also after applying part
// of it) or whose pc fails the resume checks, leaves the game running where
// it was.
#include <cstdlib>
#include <cstring>

#include "diag/log.h"
#include "state/rewind/psx_rewind.h"
#include "state/rewind/rewind_internal.h"
#include "state/state_core.h"
#include "state/state_host.h"

namespace {

using qv::state::core;
using qv::state::rewind;
using qv::state::RewindState;

// Every program that polls has the machine's services in force.
[[maybe_unused]] const qv::state::CoreServices &kMachineLinked = qv::state::machine_core();

void file_thumbnail(uint32_t tick) {
  RewindState &s = rewind();
  qv::state::RewindThumb *slot = nullptr;
  for (int i = 0; i < s.count && !slot; ++i)
    if (s.thumbs[i].tick == tick) slot = &s.thumbs[i];
  if (!slot) {
    if (uint32_t(s.count) < s.alloc_depth) {
      s.sel = s.count++;
    } else {
      // The oldest goes; the list keeps capture order.
      std::memmove(s.thumbs, s.thumbs + 1, sizeof(qv::state::RewindThumb) * size_t(s.count - 1));
      s.sel = s.count - 1;
    }
    slot = &s.thumbs[s.count - 1];
  }
  slot->tick = tick;
  core().rewind_thumb(slot->pixels);
}

void capture(CPUState *cpu, uint32_t resume_pc) {
  RewindState &s = rewind();
  const qv::state::CoreServices &c = core();
  const uint32_t tick = s.frame;
  const uint32_t pc = qv::state::choose_resume_pc(cpu, resume_pc);
  if (!pc || !c.safe_at(pc) || !c.dispatchable(pc)) return;
  CPUState copy = *cpu;
  copy.pc = pc;
  uint8_t *block = nullptr;
  size_t size = 0;
  if (!c.save_raw(&copy, s.bios, s.entry, &block, &size) || !block || size == 0) {
    std::free(block);
    return;
  }
  if (!rbe_snap_ring_store(s.ring, tick, block, size)) {
    std::free(block);
    return;
  }
  file_thumbnail(tick);
  s.panel_dirty = 1;
  s.capture_due = 0;
  s.last_capture_frame = s.frame;
}

void load(CPUState *cpu) {
  RewindState &s = rewind();
  const qv::state::CoreServices &c = core();
  const uint32_t tick = s.load_tick;
  s.load_pending = 0;
  s.open = 0;
  s.anim_dir = -1;
  if (!cpu) return;
  if (!c.hle_scheduler()) {
    psx_log("quorvalen: rewind load needs HLE scheduler\n");
    return;
  }
  uint64_t size = 0;
  const void *block = rbe_snap_ring_peek(s.ring, tick, &size);
  if (!block) return;
  qv::state::MachineBackup backup(cpu, s.bios, s.entry);
  // Snapshots are only written with a pc that passes these tests.
  if (!c.load_buffer(static_cast<const uint8_t *>(block), size_t(size), s.bios, s.entry, cpu) ||
      !qv::state::plausible_resume_pc(cpu->pc) || !c.dispatchable(cpu->pc)) {
    backup.put_back();
    return;
  }

  rbe_snap_ring_drop_after(s.ring, tick);
  int kept = 0;
  for (int i = 0; i < s.count; ++i) {
    if (s.thumbs[i].tick > tick) continue;
    if (kept != i) s.thumbs[kept] = s.thumbs[i];
    ++kept;
  }
  s.count = kept;
  if (s.sel >= s.count) s.sel = s.count > 0 ? s.count - 1 : 0;
  s.frame = tick;
  s.last_capture_frame = tick;
  s.panel_dirty = 1;

  c.resync_after_restore(cpu);
  qv::state::host::savestate_loaded();
  qv::state::host::osd_push("Rewind loaded", 1200);
  qv::state::resume_at(cpu->pc);
}

}  // namespace

extern "C" void psx_rewind_poll(CPUState *cpu, uint32_t resume_pc) {
  if (!qv::state::rewind_ready()) return;
  RewindState &s = rewind();
  if (s.load_pending) {
    load(cpu);
    return;
  }
  if (s.capture_due && !s.open && !s.title_blocked && !core().netplay_active() && cpu) capture(cpu, resume_pc);
}
