// state/savestate/savestate_poll.cpp — the savestate safe point: the interrupt check
// calls savestate_poll with the pc it is about to resume at, and pending
// requests are served there.
//
// A save needs a resume pc the dispatcher can enter and the interrupt layer
// calls safe; without one it is retried at every poll for up to two seconds
// of host time, and a pending load waits behind it. A load first keeps a raw
// snapshot of the running machine and puts it back when the load fails, so
// a failed load leaves the machine as it was; a good one restarts dispatch
// at the restored pc and never returns here.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diag/log.h"
#include "platform/fs.h"
#include "runtime/include/psx_cycles.h"
#include "state/savestate/savestate.h"
#include "state/savestate/savestate_internal.h"
#include "state/snapshot/boot_state.h"
#include "state/state_core.h"
#include "state/state_host.h"

namespace {

using qv::state::core;

constexpr double kDeferLimitMs = 2000.0;
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;

// Every program that polls has the machine's services in force.
[[maybe_unused]] const qv::state::CoreServices &kMachineLinked = qv::state::machine_core();

void log_no_safe_pc(const char *what, int slot, uint32_t hint, const CPUState *cpu, int safe) {
  const qv::state::CoreServices &c = core();
  psx_log("savestate: %s slot %d — no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X last=0x%08X "
          "sticky=0x%08X ra=0x%08X safe=%d site=%d)\n",
          what, slot, hint, cpu->pc, c.compiled_resume_pc(), c.last_check_pc(), c.sticky_pc(), cpu->gpr[31], safe,
          int(c.irq_site()));
}

// The HD texture residency of the saved moment beside the slot, or no stale
// one when there is none to keep.
void save_hd_residency(int slot) {
  std::string name;
  if (!qv::state::slot_file(slot, "hdres", name)) return;
  uint8_t *blob = nullptr;
  size_t len = 0;
  if (core().hd_residency_save(&blob, &len) && blob) {
    if (!qv::state::publish_file(name, blob, len)) std::remove(name.c_str());
    std::free(blob);
  } else {
    std::remove(name.c_str());
  }
}

void load_hd_residency(int slot) {
  std::string name;
  if (!qv::state::slot_file(slot, "hdres", name)) return;
  FILE *f = qv::platform::open_regular_file(name.c_str());  // never waits on a FIFO
  if (!f) return;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  uint8_t *data = size >= 1 && uint64_t(size) <= BOOT_STATE_MAX_BYTES ? static_cast<uint8_t *>(std::malloc(size_t(size)))
                                                                      : nullptr;
  const bool read = data && std::fread(data, 1, size_t(size), f) == size_t(size);
  std::fclose(f);
  if (read && !core().hd_residency_load(data, size_t(size)))
    psx_log("savestate: slot %d HD texture residency not restored (different pack or VRAM); replacements resume on "
            "new uploads\n",
            slot);
  std::free(data);
}

// Serves the pending save. False while it is deferred: the poll returns and
// a pending load waits with it.
bool serve_save(CPUState *cpu, uint32_t hint) {
  const qv::state::CoreServices &c = core();
  const qv::state::SavestateScope &sc = qv::state::scope();
  qv::state::SavestateRequests &s = qv::state::requests();
  const int slot = s.save_pending;
  const uint32_t pc = qv::state::choose_resume_pc(cpu, hint);
  const int safe = c.safe_at(pc);
  // Without a hint only the CPU's own pc is known to be where execution
  // stands; a later candidate may lie behind code that already ran.
  const bool at_cpu_pc = (pc & kPhysMask) == (cpu->pc & kPhysMask);
  if (!pc || !safe || (hint == 0 && !at_cpu_pc)) {
    const double now = c.now_ms();
    if (slot != s.save_defer_slot) {
      s.save_defer_slot = slot;
      s.save_defer_t0 = now;
      log_no_safe_pc("deferring", slot, hint, cpu, safe);
    }
    if (now - s.save_defer_t0 < kDeferLimitMs) return false;
    s.save_pending = -1;
    s.save_defer_slot = -1;
    s.last_save_pc = 0;
    s.save_failed = 1;
    qv::state::finish_request(0);
    log_no_safe_pc("SAVE FAILED", slot, hint, cpu, safe);
    qv::state::host::savestate_notify(0, slot, 0);
    return true;
  }

  s.save_pending = -1;
  s.save_defer_slot = -1;
  if (hint == 0) psx_log("savestate: slot %d resume_pc was 0 — using fallback pc=0x%08X\n", slot, pc);
  std::string name;
  const bool named = qv::state::slot_file(slot, "pst", name);
  bool ok = false;
  if (named) {
    // The snapshot resumes where the guest would have continued; the live
    // record keeps its own pc.
    CPUState copy = *cpu;
    copy.pc = pc;
    qv::state::ensure_dir(sc.dir);
    ok = c.save_file(&copy, sc.bios_checksum, sc.entry_pc, name.c_str()) != 0;
  }
  s.last_save_pc = ok ? pc : 0;
  s.save_failed = ok ? 0 : 1;
  if (ok) {
    c.capture_thumb(slot);
    save_hd_residency(slot);
  }
  qv::state::finish_request(ok ? 1 : 0);
  if (named) psx_log("savestate: %s slot %d @ pc=0x%08X -> %s\n", ok ? "SAVED" : "SAVE FAILED", slot, pc,
                     name.c_str());
  qv::state::host::savestate_notify(0, slot, ok ? 1 : 0);
  return true;
}

// Serves the pending load; returns only when it failed.
void serve_load(CPUState *cpu) {
  const qv::state::CoreServices &c = core();
  const qv::state::SavestateScope &sc = qv::state::scope();
  qv::state::SavestateRequests &s = qv::state::requests();
  const int slot = s.load_pending;
  s.load_pending = -1;
  const double t0 = c.now_ms();

  qv::state::MachineBackup backup(cpu, sc.bios_checksum, sc.entry_pc);

  const bool blob = s.load_blob != nullptr;
  bool attempted = false, ok = false;
  if (blob) {
    attempted = true;
    ok = c.load_buffer(s.load_blob, s.load_blob_len, sc.bios_checksum, sc.entry_pc, cpu) != 0;
    const size_t len = s.load_blob_len;
    qv::state::discard_load_blob();
    if (!ok) psx_log("savestate: LOAD FAILED blob (%zu bytes, entry=%08X)\n", len, sc.entry_pc);
  } else {
    std::string name;
    if (!qv::state::slot_file(slot, "pst", name)) {
      psx_log("savestate: LOAD FAILED slot %d (no path)\n", slot);
    } else {
      attempted = true;
      ok = c.load_file(name.c_str(), sc.bios_checksum, sc.entry_pc, cpu) != 0;
      if (!ok) psx_log("savestate: LOAD FAILED slot %d %s\n", slot, name.c_str());
    }
  }
  if (ok && !(qv::state::plausible_resume_pc(cpu->pc) && c.dispatchable(cpu->pc))) {
    psx_log("savestate: LOAD FAILED slot %d — resume pc=0x%08X (null/undispatchable)%s\n", slot, cpu->pc,
            blob ? " [blob]" : "");
    ok = false;
  }
  if (!ok) {
    s.load_failed = 1;
    // The machine goes on exactly as before the request.
    if (attempted) backup.put_back();
    qv::state::host::savestate_notify(1, slot, 0);
    qv::state::finish_request(0);
    return;
  }

  const double t1 = c.now_ms();
  c.resync_after_restore(cpu);
  ++s.status.generation;
  s.load_completed = 1;
  s.status.pending = 0;
  s.status.last_ok = 1;
  qv::state::host::savestate_loaded();
  if (!blob) load_hd_residency(slot);
  const double t2 = c.now_ms();
  psx_log("savestate: LOADED slot %d -> resuming pc=0x%08X (boot=%.1f frontend=%.1f poll_total=%.1f ms)%s\n",
          slot,
          cpu->pc, t1 - t0, t2 - t1, t2 - t0, blob ? " [blob]" : "");
  qv::state::host::savestate_notify(1, slot, 1);
  qv::state::resume_at(cpu->pc);
}

}  // namespace

extern "C" void savestate_poll(CPUState *cpu, uint32_t hint) {
  qv::state::SavestateRequests &s = qv::state::requests();
  if (s.save_pending < 0 && s.load_pending < 0) return;
  if (!cpu || core().mod_entry_active()) return;
  if (s.save_pending >= 0 && !serve_save(cpu, hint)) return;
  if (s.load_pending >= 0) serve_load(cpu);
}
