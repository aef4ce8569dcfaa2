// render/framegen/render_pass/render_pass_transaction.cpp — the render-pass
// transaction: whether a pass may run, the renderer's side opened, the machine
// checkpointed, the guest drawing run under a guest-cycle watchdog with the
// bus's guards, the renderer's side closed, the machine rolled back, and the
// statistics and fault accounting around it.
//
// Index: settings; host nesting record; checkpoint; status; faults and the
// watchdog; the transaction.
//
// Aborts (the watchdog, a refused device read) leave guest execution by a
// C++ exception (qv::framegen::render_pass::Abort), never a long jump: every destructor
// between the guard and this catcher runs, and the restore below puts back
// the host-side state the abandoned guest frames had changed (which is why
// the host nesting record is part of the checkpoint).
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "diag/guest/guest_view.h"
#include "diag/log.h"
#include "diag/trace/fntrace.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/interp/interp.h"
#include "dyncode/loader/overlay_loader.h"
#include "gpu/gpu_precision.h"
#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"
#include "render/framegen/render_pass/local_view.h"
#include "render/framegen/render_pass/render_pass_internal.h"
#include "render/framegen/render_pass/frame_trace.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"
#include "state/netplay/psx_netplay.h"
#include "state/rewind/psx_rewind.h"
#include "state/selfcheck/psx_selfcheck.h"

namespace {
using qv::framegen::render_pass::g_rp;

// ---- settings ------------------------------------------------------------------
constexpr uint64_t kWatchdogLowest = 1000;

// The variable can lower the budget but not raise it: a value counts from kWatchdogLowest up to
// just below the default, and whatever else is given yields the default.
uint64_t read_watchdog() {
  const char *v = std::getenv("PSX_RENDER_PASS_WATCHDOG");
  if (!v || !*v) return RENDER_PASS_DEFAULT_WATCHDOG;
  char *end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  // A nonzero *end means text was left after the digits, so "5000x" is rejected, as is "999" for
  // being too low. "-5" wraps to a huge unsigned number and fails the upper bound.
  if (*end || n < kWatchdogLowest || n >= RENDER_PASS_DEFAULT_WATCHDOG) return RENDER_PASS_DEFAULT_WATCHDOG;
  psx_log_out(QV_LOG "render pass watchdog lowered to %llu guest cycles (PSX_RENDER_PASS_WATCHDOG)\n", n);
  return n;
}

double ms_per_tick() { return render_pass_us_per_tick() / 1000.0; }

// ---- host nesting record ---------------------------------------------------------
struct HostNesting {
  // Host-side execution state that guest RAM and registers do not show. An abort leaves it
  // wherever the abandoned frames had it, so it is saved with the checkpoint and written back.
  int call_unit_depth;
  int dma_exec_depth;
  int dma_cur_ch;
  int host_store_depth;
  uint32_t dma_cur_madr, dma_cur_bcr, dma_initiator_pc;
  uint32_t interp_active;
  int exec_phase;
  uint32_t precise_mode;
  uint32_t safe_resume_pc;
  DirtyRamLdDelay pending_load;
  int shard_depth;
  uint32_t shard_inprogress;
  // The hook that settles pending shard cycles; null when there is none, hence the test before
  // each call of the global.
  void (*shard_flush)(void);
  ModFunctionEntryContext mod_entry;
  int32_t host_call_depth;
  GTERenderPose pose;
  uint32_t span_lo, span_hi;
};

// Called for the checkpoint, again after a verified pass to test the balance, and after an abort
// to describe what was left changed. The last two have to run before restore_nesting, which wipes
// out the difference.
HostNesting capture_nesting() {
  HostNesting n{};
  n.call_unit_depth = g_call_unit_depth;
  n.dma_exec_depth = g_dma_exec_depth;
  n.dma_cur_ch = g_dma_cur_ch;
  n.host_store_depth = g_host_store_depth;
  n.dma_cur_madr = g_dma_cur_madr;
  n.dma_cur_bcr = g_dma_cur_bcr;
  n.dma_initiator_pc = g_dma_initiator_pc;
  n.interp_active = g_dirty_interp_active;
  n.exec_phase = g_exec_phase;
  n.precise_mode = g_precise_mode;
  n.safe_resume_pc = g_dirty_safe_resume_pc;
  dirty_ram_ld_delay_save(&n.pending_load);
  overlay_loader_native_nesting(&n.shard_depth, &n.shard_inprogress);
  n.shard_flush = g_overlay_flush_pending_cycles;
  g_psx_mod_hooks.mod_runtime_function_entry_context_save(&n.mod_entry);
  n.host_call_depth = psx_snapshot_host_call_depth();
  gte_render_pose_get(&n.pose);
  dirty_ram_span_get(&n.span_lo, &n.span_hi);
  return n;
}

// Mirrors capture_nesting field by field. A new member needs a line in both, or an abort would
// leak its value into the game's own execution.
void restore_nesting(const HostNesting &n) {
  g_call_unit_depth = n.call_unit_depth;
  g_dma_exec_depth = n.dma_exec_depth;
  g_host_store_depth = n.host_store_depth;
  g_dma_cur_ch = n.dma_cur_ch;
  g_dma_cur_madr = n.dma_cur_madr;
  g_dma_cur_bcr = n.dma_cur_bcr;
  g_dma_initiator_pc = n.dma_initiator_pc;
  g_dirty_interp_active = n.interp_active;
  g_exec_phase = n.exec_phase;
  g_precise_mode = n.precise_mode;
  g_dirty_safe_resume_pc = n.safe_resume_pc;
  dirty_ram_ld_delay_restore(&n.pending_load);
  overlay_loader_set_native_nesting(n.shard_depth, n.shard_inprogress);
  g_overlay_flush_pending_cycles = n.shard_flush;
  g_psx_mod_hooks.mod_runtime_function_entry_context_restore(&n.mod_entry);
  psx_snapshot_host_call_restore(n.host_call_depth);
  gte_render_pose_set(&n.pose);
  dirty_ram_span_set(n.span_lo, n.span_hi);
  psx_store_plain_refresh();  // the host store depth is a gate input of the store fast path
}

// Compares the saved pointers by identity, not what they point to.
bool same_mod_entry(const ModFunctionEntryContext &a, const ModFunctionEntryContext &b) {
  return a.depth == b.depth && a.plugin == b.plugin && a.cpu == b.cpu && a.finish == b.finish;
}

bool same_pending_load(const DirtyRamLdDelay &a, const DirtyRamLdDelay &b) {
  return a.rt == b.rt && a.value == b.value && a.age == b.age && a.armed == b.armed;
}

// The balance a pass that returned normally must keep.
bool nesting_balanced(const HostNesting &a, const HostNesting &b) {
  // Covers depths, flags, hooks and the guest span. The pending load, the current DMA transfer's
  // registers, the safe resume address, the shard in-progress word and the render pose are left
  // out: a change in them is not reported, just restored.
  return a.call_unit_depth == b.call_unit_depth && a.dma_exec_depth == b.dma_exec_depth &&
         a.host_store_depth == b.host_store_depth && a.interp_active == b.interp_active &&
         a.exec_phase == b.exec_phase && a.precise_mode == b.precise_mode && a.shard_depth == b.shard_depth &&
         a.shard_flush == b.shard_flush && a.span_lo == b.span_lo && a.span_hi == b.span_hi &&
         same_mod_entry(a.mod_entry, b.mod_entry) && a.host_call_depth == b.host_call_depth;
}

// Appends ", "-separated items with the room that is left.
struct Detail {
  // The caller's buffer, which must hold RENDER_PASS_DETAIL bytes. used counts the characters
  // before the terminator and stays at most RENDER_PASS_DETAIL - 1 between calls.
  char *text;
  size_t used = 0;
  void add(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (used + 1 >= RENDER_PASS_DETAIL) return;
    if (used) used += size_t(std::snprintf(text + used, RENDER_PASS_DETAIL - used, ", "));
    // snprintf returns the length it wanted, not what it wrote. With used at RENDER_PASS_DETAIL -
    // 2 there is room for the comma alone, yet used grows by 2 to RENDER_PASS_DETAIL; it is pulled
    // back so the subtraction below cannot wrap.
    if (used + 1 >= RENDER_PASS_DETAIL) {
      used = size_t(RENDER_PASS_DETAIL - 1);
      return;
    }
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(text + used, RENDER_PASS_DETAIL - used, fmt, ap);
    va_end(ap);
    // A formatting error (negative n) adds nothing, and an item that was cut short counts only up
    // to the end of the buffer.
    used = std::min(size_t(RENDER_PASS_DETAIL - 1), used + size_t(n > 0 ? n : 0));
  }
};

// What an abort left changed, item by item (the restore repairs all of it).
void describe_abort(char *text, const HostNesting &now, const HostNesting &was, int frozen_bb_defer) {
  // Terminated first because no item may follow; run_guest reads an empty text as an abort that
  // left nothing to repair.
  text[0] = '\0';
  Detail d{text};
  // Measured against the deferral saved when guest time was frozen, since HostNesting does not
  // hold it. A deferral of 5 against a frozen 2 prints as +3.
  if (g_psx_cyc_bb_defer != frozen_bb_defer) d.add("cycle deferral %+d", g_psx_cyc_bb_defer - frozen_bb_defer);
  if (now.call_unit_depth != was.call_unit_depth) d.add("call unit %+d", now.call_unit_depth - was.call_unit_depth);
  if (now.shard_depth != was.shard_depth) d.add("shard stack %+d", now.shard_depth - was.shard_depth);
  if (now.shard_flush != was.shard_flush) d.add("shard cycle hook");
  if (now.dma_exec_depth != was.dma_exec_depth) d.add("DMA depth %+d", now.dma_exec_depth - was.dma_exec_depth);
  if (now.host_store_depth != was.host_store_depth)
    d.add("host store depth %+d", now.host_store_depth - was.host_store_depth);
  if (now.interp_active != was.interp_active) d.add("interpreter flag");
  if (now.precise_mode != was.precise_mode) d.add("precise flag");
  if (now.exec_phase != was.exec_phase) d.add("exec phase %d->%d", now.exec_phase, was.exec_phase);
  if (!same_pending_load(now.pending_load, was.pending_load)) d.add("pending load");
  if (now.mod_entry.depth != was.mod_entry.depth) d.add("mod entries %+d", now.mod_entry.depth - was.mod_entry.depth);
  if (now.mod_entry.plugin != was.mod_entry.plugin) d.add("mod owner");
  if (now.mod_entry.cpu != was.mod_entry.cpu || now.mod_entry.finish != was.mod_entry.finish)
    d.add("mod completion context");
  if (now.host_call_depth != was.host_call_depth)
    d.add("host adapter depth %u->%u", unsigned(was.host_call_depth), unsigned(now.host_call_depth));
  if (now.span_hi != was.span_hi) d.add("guest span");
}

// ---- checkpoint ------------------------------------------------------------------
struct Checkpoint {
  // The small state of the machine. RAM and the DMA snapshot sit in the vectors below, with their
  // valid lengths in ram_len and dma_len.
  CPUState cpu;
  uint8_t scratch[1024];
  uint32_t icache_tv[1024];
  uint32_t i_stat, i_mask;
  uint32_t since_vblank;
  uint16_t counts[3], targets[3];
  uint32_t modes[3], toggles[3], remainders[3];
  // Bookkeeping counters also go back, so the game's own counts do not show that a pass ran.
  // open_pass compares the store count to tell whether the machine has moved.
  uint64_t stores, mmio;
  uint32_t last_store_pc, current_func;
  int dispatch_depth, call_bail;
  size_t dma_len, ram_len;
  HostNesting nesting;
};
// There is a single checkpoint, so transactions cannot nest; transaction_status answers
// RENDER_PASS_BUSY while one is running.
Checkpoint s_ck;
std::vector<uint8_t> s_ram_copy;  // grows only
std::vector<uint8_t> s_dma_copy;  // allocated once

// Returns null on success, else the reason for the refusal. The steps that can fail, two
// allocations and the GPU save, come before s_ck is written, so a failure leaves the previous
// record's fields as they were.
const char *take_checkpoint(const CPUState *cpu) {
  const size_t ram = memory_get_ram_bytes();
  // The buffer may be longer than the present RAM, which is why ram_len is stored and used for the
  // restore instead of the vector's size.
  if (s_ram_copy.size() < ram) {
    try {
      s_ram_copy.resize(ram);
    } catch (const std::bad_alloc &) {
      return "checkpoint_ram";
    }
  }
  // Filling this buffer also turns on dma_copy_held, and with it the DMA part of state_hash. A
  // hash taken before the first checkpoint therefore cannot be compared with one taken after it.
  if (s_dma_copy.empty()) {
    try {
      s_dma_copy.resize(dma_snapshot_bytes());
    } catch (const std::bad_alloc &) {
      return "checkpoint_dma";
    }
  }
  if (!gpu_pass_checkpoint_save()) return "checkpoint_gpu";
  s_ck.cpu = *cpu;
  std::memcpy(s_ram_copy.data(), memory_get_ram_ptr(), ram);
  s_ck.ram_len = ram;
  std::memcpy(s_ck.scratch, memory_get_scratchpad_ptr(), sizeof s_ck.scratch);
  std::memcpy(s_ck.icache_tv, g_psx_icache_tv, sizeof s_ck.icache_tv);
  s_ck.i_stat = i_stat;
  s_ck.i_mask = i_mask;
  s_ck.since_vblank = interrupts_get_cycles_since_vblank();
  timers_get_snapshot(s_ck.counts, s_ck.modes, s_ck.targets, s_ck.toggles, s_ck.remainders);
  // Keeps the length the writer reports; checkpoint_restore skips the DMA part when it is 0.
  s_ck.dma_len = dma_snapshot_write(s_dma_copy.data(), s_dma_copy.size());
  s_ck.stores = g_guest_store_count;
  s_ck.mmio = g_mmio_access_count;
  s_ck.last_store_pc = g_debug_last_store_pc;
  s_ck.current_func = g_debug_current_func_addr;
  s_ck.dispatch_depth = g_psx_dispatch_depth;
  s_ck.call_bail = g_psx_call_bail;
  s_ck.nesting = capture_nesting();
  // Opened last, when nothing can fail any more, so the early returns leave no precision
  // checkpoint open. checkpoint_restore ends with the matching rollback.
  gte_precision_checkpoint_begin();
  return nullptr;
}

// A stereo eye's checkpoint: the pair's baseline when the machine has not
// moved since the previous eye rolled back to it (only the GPU registers and
// the precision-geometry checkpoint are taken again), else a full one.
const char *take_eye_checkpoint(const CPUState *cpu) {
  // The baseline flag speaks for the machine, the size tests for the buffers: s_ck must describe
  // RAM of the present size and a DMA snapshot that filled its buffer. If one test fails,
  // everything is copied again.
  const bool baseline = render_stereo_baseline_usable() != 0;
  if (baseline && s_ck.ram_len == memory_get_ram_bytes() && s_ram_copy.size() >= s_ck.ram_len &&
      !s_dma_copy.empty() && s_ck.dma_len == s_dma_copy.size()) {
    if (!gpu_pass_checkpoint_save()) return "checkpoint_gpu";
    gte_precision_checkpoint_begin();
    // The last argument is the amount of RAM copied: 0 here, ram_len after a full checkpoint.
    render_stereo_note_checkpoint(1, 1, 0);
    return nullptr;
  }
  const char *failed = take_checkpoint(cpu);
  if (!failed) render_stereo_note_checkpoint(0, baseline, s_ck.ram_len);
  return failed;
}

// Writes back what take_checkpoint saved. It is also called directly by open_pass when guest time
// has not been frozen yet, so it leaves the freeze, busy and the local-view scopes to roll_back.
void checkpoint_restore(CPUState *cpu) {
  gpu_pass_checkpoint_restore();
  if (s_ck.dma_len) dma_snapshot_read(s_dma_copy.data(), s_ck.dma_len);
  timers_set_snapshot(s_ck.counts, s_ck.modes, s_ck.targets, s_ck.toggles, s_ck.remainders);
  interrupts_set_cycles_since_vblank(s_ck.since_vblank);
  i_stat = s_ck.i_stat;
  i_mask = s_ck.i_mask;
  // Plain copies into host memory do not pass through the guest's store path. They take ram_len
  // bytes, the size at the checkpoint.
  std::memcpy(memory_get_ram_ptr(), s_ram_copy.data(), s_ck.ram_len);
  std::memcpy(memory_get_scratchpad_ptr(), s_ck.scratch, sizeof s_ck.scratch);
  std::memcpy(g_psx_icache_tv, s_ck.icache_tv, sizeof s_ck.icache_tv);
  *cpu = s_ck.cpu;
  // Recomputes the interrupt-pending bit in the CPU's cause register, so it has to follow the
  // return of I_STAT, I_MASK and the CPU state; run earlier, its result would be overwritten by
  // the CPU copy.
  psx_irq_refresh_cause_ip2();
  g_guest_store_count = s_ck.stores;
  g_mmio_access_count = s_ck.mmio;
  g_debug_last_store_pc = s_ck.last_store_pc;
  g_debug_current_func_addr = s_ck.current_func;
  g_psx_dispatch_depth = s_ck.dispatch_depth;
  g_psx_call_bail = s_ck.call_bail;
  // Needed after a normal return too, since some of these fields may differ without upsetting
  // nesting_balanced.
  restore_nesting(s_ck.nesting);
  render_pass_mod_arenas_rollback();
  gte_precision_checkpoint_rollback();
}

// ---- status ------------------------------------------------------------------------
int renderer_status(int kind) {
  // Zero lets transaction_status go on to its remaining tests; another value becomes the answer
  // for this kind of pass.
  const RenderPassRenderer &r = *render_pass_renderer();
  if (kind == RENDER_PASS_KIND_STEREO) return r.stereo_unavailable();
  if (kind == RENDER_PASS_KIND_LOCAL_VIEW) return r.local_view_unavailable();
  return r.pass_unavailable();
}

// A mode that is neither of the two named ones is read as a stereo eye index. open_attempt then
// refuses indexes other than 0 and 1.
int kind_of(int mode) {
  if (mode == RENDER_PASS_MODE_PLAIN) return RENDER_PASS_KIND_PLAIN;
  if (mode == RENDER_PASS_MODE_LOCAL_VIEW) return RENDER_PASS_KIND_LOCAL_VIEW;
  return RENDER_PASS_KIND_STEREO;
}

// ---- faults and the watchdog ------------------------------------------------------
void note_fault(const char *reason) {
  // Counts a pass lost to a fault. Log lines stop after kFaultLines aborts, while the counters go
  // on.
  RenderPassStats &st = g_rp.stats;
  ++st.aborted;
  if (st.aborted <= qv::framegen::render_pass::kFaultLines) {
    const bool detail = st.last_abort_detail[0] != '\0';
    psx_log_out(QV_LOG "render pass rolled back (%s%s%s)\n", reason, detail ? "; restored skipped exits: " : "",
                detail ? st.last_abort_detail : "");
  }
  // Cleared once reported, so the next fault does not print the repairs of this one.
  st.last_abort_detail[0] = '\0';
  // vram_leaks counts refused writes, not passes, so one pass with many stray writes can reach the
  // limit alone. Once disabled is set, transaction_status refuses passes until
  // render_pass_reset_session clears the record.
  if (st.watchdog + st.vram_leaks + st.device_reads >= RENDER_PASS_FAULT_LIMIT && !st.disabled) {
    st.disabled = 1;
    psx_log_out(QV_LOG "render passes disabled for this session after %u faults\n", unsigned(RENDER_PASS_FAULT_LIMIT));
  }
}

// Handed to psx_cycle_freeze_begin and called when the guest exceeds its cycle budget.
// watchdog_fired lets note_outcome name the cause after the exception has been caught.
void watchdog_overrun() {
  RenderPassStats &st = g_rp.stats;
  ++st.watchdog;
  st.watchdog_fired = 1;
  if (g_rp.pass_cpu && st.watchdog <= qv::framegen::render_pass::kFaultLines)
    psx_log_out(QV_LOG "render pass watchdog pc=0x%08X function=0x%08X ra=0x%08X last_store=0x%08X\n",
                g_rp.pass_cpu->pc, g_debug_current_func_addr, g_rp.pass_cpu->gpr[31], g_debug_last_store_pc);
  // Throws only while run_guest has a catcher armed, and disarms first so that destructors running
  // during unwinding cannot raise a second Abort. Unarmed, the overrun is merely recorded.
  if (g_rp.abort_armed) {
    g_rp.abort_armed = 0;
    throw qv::framegen::render_pass::Abort{1};
  }
}

// A moving average with one tenth for the new sample: 10 followed by a sample of 20 becomes 11. An
// average of 0 means no sample yet, and the first is taken as it stands.
void average(double &avg, double sample) { avg = avg > 0 ? 0.1 * sample + 0.9 * avg : sample; }

// An early failure: the attempt record keeps why.
int refuse(uint64_t &counter, const char *reason, uint32_t status) {
  // The counter is the caller's field in the statistics. The reason and status are stored before
  // keep_failure so that it finds the record filled; the 0 returned becomes the transaction's
  // result.
  ++counter;
  g_rp.attempt.reason = reason;
  g_rp.attempt.status = status;
  qv::framegen::render_pass::keep_failure();
  return 0;
}

// Step 13 of every transaction that reached the guest: the scopes close,
// the machine goes back to the checkpoint and guest time thaws.
void roll_back(CPUState *cpu, PsxCycleWindowSave *freeze, bool local) {
  // Scopes are closed for the modes that opened them, except the projective one, whose end is
  // called in each mode.
  if (local) {
    gpu_ws_set_local_view_scope(0);
    render_local_view_set_scope(0);
  }
  gpu_render_projective_end();
  // The machine is restored while guest time is still frozen; ending the freeze first would let
  // time resume on the state the pass left behind.
  checkpoint_restore(cpu);
  psx_cycle_freeze_end(freeze);
  psx_interrupts_state_changed();  // thawed time and the restored I_STAT and I_MASK
  // Cleared last, so the device-read guard and the busy status hold through the restore.
  g_rp.busy = 0;
}

void close_renderer(int mode, uint32_t commit_phase, int commit, int *result) {
  // Closing can lower the result but not raise it. For a local view the renderer's call stands
  // left of the &&, so it runs for a failed pass as well; written the other way round, a result of
  // 0 would leave the renderer's side open.
  const RenderPassRenderer &r = *render_pass_renderer();
  if (mode == RENDER_PASS_MODE_PLAIN) r.pass_end(commit_phase, commit);
  else if (mode == RENDER_PASS_MODE_LOCAL_VIEW) *result = r.local_view_end(commit) && *result;
  else if (!r.stereo_end(mode, commit)) {
    *result = 0;
    render_stereo_eye_failed("eye_capture");
  }
}

// One transaction's kind, the host ticks at its stage boundaries and, for a
// traced eye, the renderer's draw counts before the guest call and after the
// renderer's side closed.
struct PassRun {
  // mode is the caller's value, which for stereo is the eye index; kind is what the status tests
  // need. One of the three flags is true.
  int mode, kind;
  bool plain, local, stereo;
  // Ticks in the order they are taken. Neighbouring pairs bound the begin, guest, end and restore
  // stages.
  uint64_t t_start = 0, t_guest = 0, t_guest_end = 0, t_restore = 0, t_restored = 0;
  RenderPassDrawCounts drawn_before{}, drawn_after{};
};

// Clamps, where a plain cast would wrap: 0x100000005 becomes 0xFFFFFFFF and not 5.
uint32_t saturate32(uint64_t v) { return uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

// 1.-3. The attempt record, the arguments and the status; a refusal's
// result, or -1 to go on.
int open_attempt(CPUState *cpu, const RenderPassRequest *req, RenderPassGuestFn fn, const PassRun &run) {
  RenderPassStats &st = g_rp.stats;
  // Starts from a blank record, so nothing of the previous attempt shows through. Refused attempts
  // are numbered too.
  g_rp.attempt = RenderPassAttempt{};
  g_rp.attempt.attempt = ++st.pass_attempts;
  g_rp.attempt.plan_serial = g_rp.plan_serial;
  g_rp.attempt.guest_cycle = psx_cycle_count;
  psx_frame_trace_stage_eye(-1);
  // Copied before the arguments are judged, so that a refusal still records what was asked for.
  if (req) {
    g_rp.attempt.alpha_q16 = req->alpha_q16;
    g_rp.attempt.size = req->size;
    g_rp.attempt.x = req->x, g_rp.attempt.y = req->y, g_rp.attempt.w = req->w, g_rp.attempt.h = req->h;
  }
  // The null tests stand first because the later terms read req. A plain pass needs a phase
  // strictly inside the window, 1 to 65535; other kinds may pass any alpha_q16. An empty width or
  // height is refused for each kind.
  if (!req || !cpu || !fn || req->size < 16 || !req->w || !req->h ||
      (run.stereo && run.mode != 0 && run.mode != 1) || (run.plain && (req->alpha_q16 < 1 || req->alpha_q16 > 65535)))
    return refuse(st.argument_refused, "arguments", uint32_t(transaction_status(run.kind)));
  // Any nonzero status stops the attempt here, before the renderer or the machine has been
  // touched.
  if (const int status = transaction_status(run.kind)) return refuse(st.status_refused, "status", uint32_t(status));
  return -1;
}

// 5.-6. The renderer's side opens and the machine is checkpointed; a
// refusal's result, or -1 to go on.
int open_pass(CPUState *cpu, const RenderPassRequest *req, const PassRun &run) {
  RenderPassStats &st = g_rp.stats;
  const RenderPassRenderer &r = *render_pass_renderer();
  // True when no generation is waiting to be opened, the last rollback belongs to the same plan,
  // and neither the cycle count nor the store count has moved since. The renderer is then told
  // that the machine is still as that pass found it.
  const bool reuse = !g_rp.open_generation && g_rp.restored_valid && g_rp.restored_plan == g_rp.plan_serial &&
                     g_rp.restored_cycle == psx_cycle_count && g_rp.restored_stores == g_guest_store_count;
  int begun = 0;
  if (run.plain)
    begun = r.pass_begin(req->x, req->y, req->w, req->h, g_rp.open_generation, g_rp.plan_period, reuse);
  else if (run.local)
    begun = r.local_view_begin(req->x, req->y, req->w, req->h);
  else
    begun = r.stereo_begin(req->x, req->y, req->w, req->h, reuse);
  // Nothing needs undoing yet, as the checkpoint comes later. The renderer's own reason is kept if
  // it gives one, else "gl_begin".
  if (!begun) {
    r.begin_diag(&g_rp.attempt.begin);
    const char *reason = g_rp.attempt.begin.reason ? g_rp.attempt.begin.reason : "gl_begin";
    return refuse(st.begin_refused, reason, g_rp.attempt.begin.status);
  }
  g_rp.open_generation = 0;  // whatever the kind: a plan is for the first begin after it
  // From here the renderer's side is open, so a failed checkpoint has to close it with phase 0 and
  // no commit. The diagnosis is read before closing, and the close's result does not matter
  // because the attempt is refused anyway.
  if (const char *failed = run.stereo ? take_eye_checkpoint(cpu) : take_checkpoint(cpu)) {
    r.begin_diag(&g_rp.attempt.begin);
    int ignored = 0;
    close_renderer(run.mode, 0, 0, &ignored);
    return refuse(st.checkpoint_refused, failed, uint32_t(transaction_status(run.kind)));
  }
  // A capture-only pair takes the guest's own projection: no projective scope.
  if (run.stereo && !render_stereo_capture_only() && !gpu_render_projective_begin()) {
    // The checkpoint exists by now and is rolled back before the renderer closes. roll_back would
    // be wrong here: guest time is not frozen and busy is not set.
    checkpoint_restore(cpu);
    int ignored = 0;
    close_renderer(run.mode, 0, 0, &ignored);
    return refuse(st.checkpoint_refused, "projective_pgxp", uint32_t(transaction_status(run.kind)));
  }
  return -1;
}

// 9.-10. The guest function runs; an abort ends it with result 0, and
// anything else leaving the guest (a scheduler escape) still finds the
// machine as it was before the pass.
int run_guest(CPUState *cpu, const RenderPassRequest *req, RenderPassGuestFn fn, void *user, const PassRun &run,
              bool verify, PsxCycleWindowSave *freeze) {
  RenderPassStats &st = g_rp.stats;
  int result = 0;
  try {
    // Armed around the guest call alone. Once it returns, an overrun or refused read sets its
    // flags without throwing.
    g_rp.abort_armed = 1;
    // Any nonzero answer becomes 1. A 0 is the guest function discarding its own image, counted in
    // discarded and not held as a fault.
    result = fn(cpu, user, req->alpha_q16) ? 1 : 0;
    g_rp.abort_armed = 0;
    if (!result) ++st.discarded;
    // Tested before the rollback, which would hide the imbalance. Only a stereo eye loses its
    // result over it; a plain pass or local view just has it counted.
    if (verify && !nesting_balanced(capture_nesting(), s_ck.nesting)) {
      ++st.verify_mismatch;
      if (st.verify_mismatch <= qv::framegen::render_pass::kMismatchLines)
        psx_log_out(QV_LOG "RENDER PASS VERIFY mismatch (host nesting not balanced after the pass)\n");
      if (run.stereo) result = 0;
    }
  } catch (const qv::framegen::render_pass::Abort &) {
    // Abort clears this before throwing; repeated here so the state is the same whichever way the
    // guest was left.
    g_rp.abort_armed = 0;
    // The abandoned shard's pending cycles are settled through its own hook, before
    // restore_nesting puts the earlier hook back.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    char detail[RENDER_PASS_DETAIL];
    describe_abort(detail, capture_nesting(), s_ck.nesting, int(freeze->bb_defer));
    if (detail[0]) {
      ++st.nesting_repairs;
      // Kept for note_fault, which prints it with the fault line and clears it.
      std::memcpy(st.last_abort_detail, detail, sizeof detail);
    }
    result = 0;
  } catch (...) {
    // The exception goes on past render_transaction, whose later steps will not run, so the
    // renderer is closed without a commit and the machine rolled back here. Leaving that out would
    // keep guest time frozen and busy set.
    g_rp.abort_armed = 0;
    g_rp.pass_cpu = nullptr;
    close_renderer(run.mode, 0, 0, &result);
    roll_back(cpu, freeze, run.local);
    // Stops the next begin from treating this interrupted pass as a reusable state.
    g_rp.restored_valid = 0;
    throw;
  }
  return result;
}

// 14.-15. Stage averages, and a traced stereo eye's four stage times, its
// draw counts, guest cycles and GPU figures.
void note_stage_times(const PassRun &run, bool traced, uint64_t refused_writes) {
  RenderPassStats &st = g_rp.stats;
  const double mpt = ms_per_tick();
  // The begin stage runs up to the guest call, so it includes the checkpoint and, with
  // verification on, the first machine hash.
  average(st.avg_begin_ms, double(run.t_guest - run.t_start) * mpt);
  average(st.avg_guest_ms, double(run.t_guest_end - run.t_guest) * mpt);
  average(st.avg_end_ms, double(run.t_restore - run.t_guest_end) * mpt);
  average(st.avg_restore_ms, double(run.t_restored - run.t_restore) * mpt);
  if (!traced) return;
  const double upt = render_pass_us_per_tick();
  // Each eye has four consecutive trace slots: 2 to 5 for eye 0, 6 to 9 for eye 1.
  const int base = run.mode == 0 ? 2 : 6;
  psx_frame_trace_add(base, uint64_t(double(run.t_guest - run.t_start) * upt));
  psx_frame_trace_add(base + 1, uint64_t(double(run.t_guest_end - run.t_guest) * upt));
  psx_frame_trace_add(base + 2, uint64_t(double(run.t_restore - run.t_guest_end) * upt));
  psx_frame_trace_add(base + 3, uint64_t(double(run.t_restored - run.t_restore) * upt));
  const RenderPassDrawCounts &a = run.drawn_before, &b = run.drawn_after;
  // The renderer's counts are running totals, so the eye's share is the difference of the two
  // readings.
  psx_frame_trace_draw(run.mode, saturate32(b.prims - a.prims), saturate32(b.tex_prims - a.tex_prims));
  psx_frame_trace_eye_cycles(run.mode, saturate32(st.guest_cycles_last));
  psx_frame_trace_gpu(b.tex_bytes - a.tex_bytes, saturate32(refused_writes));
}

// 16. Verification: the machine hash and VRAM as before the pass; true on a
// mismatch.
bool verify_rollback(CPUState *cpu, const PassRun &run, uint64_t before_hash, int *result) {
  RenderPassStats &st = g_rp.stats;
  // The hash before the pass was taken after the checkpoint, when the DMA buffer already existed,
  // so both hashes cover the same devices.
  const uint64_t after_hash = state_hash(cpu);
  ++st.verify_checks;
  // VRAM is compared only when the hashes agree; one difference is enough for a mismatch.
  if (after_hash != before_hash || !render_pass_renderer()->verify_vram()) {
    ++st.verify_mismatch;
    if (run.stereo) {
      *result = 0;
      render_stereo_eye_failed("restore_verify");
    }
    if (st.verify_mismatch <= qv::framegen::render_pass::kMismatchLines)
      psx_log_out(QV_LOG "RENDER PASS VERIFY mismatch (state %016llx -> %016llx)\n", (unsigned long long)before_hash,
                  (unsigned long long)after_hash);
    return true;
  }
  return false;
}

// 18.-19. What the pass counts as: a pass or local view, or the fault that
// spoiled it.
void note_outcome(const PassRun &run, int result, uint64_t refused_writes) {
  RenderPassStats &st = g_rp.stats;
  // A spoiled pass is charged to one fault, tested in the order stray VRAM writes, watchdog,
  // device read. A 0 with none of these, such as a discarded image, counts neither as a pass nor
  // as a fault.
  if (result) {
    if (run.local) {
      ++st.local_views;
      psx_netplay_local_view_clear();
    } else {
      ++st.passes;
    }
  } else if (refused_writes) {
    note_fault("VRAM write outside the pass rect");
  } else if (st.watchdog_fired) {
    note_fault("guest-cycle watchdog");
  } else if (g_rp.device_read_fault) {
    note_fault("read from an uncheckpointed device");
  }
  // Cleared on success as well, or this overrun would be blamed for a later pass.
  st.watchdog_fired = 0;
}

}  // namespace

// False until the first checkpoint allocates the buffer, true from then on, as it is not emptied
// again.
bool qv::framegen::render_pass::dma_copy_held() { return !s_dma_copy.empty(); }

extern "C" {

int render_pass_verification_enabled(void) {
  // Read once per process, so later changes to the environment have no effect. The first character
  // decides: "1" and "yes" turn it on, while "0", "01" and an empty value leave it off.
  static const int on = [] {
    const char *v = std::getenv("PSX_RENDER_PASS_VERIFY");
    return v && v[0] && v[0] != '0' ? 1 : 0;
  }();
  return on;
}

uint64_t render_pass_watchdog_budget(void) {
  // Also evaluated once, so the notice of a lowered budget is logged a single time.
  static const uint64_t budget = read_watchdog();
  return budget;
}

int transaction_status(int kind) {
  // The first cause that applies is the one reported, so the order of these tests decides what the
  // caller sees when several hold.
  if (g_rp.stats.disabled) return RENDER_PASS_DISABLED;
  const bool netplay = psx_netplay_active() != 0;
  // Netplay works in opposite ways: a local view needs it active, while the other kinds are
  // blocked by it unless the session allows them.
  const bool netplay_blocks = kind == RENDER_PASS_KIND_LOCAL_VIEW ? !netplay : netplay && !g_rp.netplay_allowed;
  if (netplay_blocks || psx_netplay_is_resimulating() || psx_selfcheck_resim_active()) return RENDER_PASS_SHADOWED;
  if (psx_rewind_is_open() || g_ls_mode || g_ls_replay_active) return RENDER_PASS_SHADOWED;
  if (render_pass_host()->fast_forward()) return RENDER_PASS_FAST;
  if (kind == RENDER_PASS_KIND_LOCAL_VIEW && psx_netplay_local_view_shed()) return RENDER_PASS_FAST;
  if (const int r = renderer_status(kind)) return r;
  // busy refuses a pass started from within a pass, which would overwrite the single checkpoint.
  // Frozen guest time and a running exception handler are refused in the same way.
  if (g_rp.busy || g_psx_guest_time_frozen || psx_get_in_exception()) return RENDER_PASS_BUSY;
  if (dma_gpu_linked_list_active()) return RENDER_PASS_BUSY;
  return RENDER_PASS_AVAILABLE;
}

int render_transaction(CPUState *cpu, const RenderPassRequest *req, RenderPassGuestFn fn, void *user, int mode) {
  RenderPassStats &st = g_rp.stats;
  const RenderPassRenderer &r = *render_pass_renderer();
  PassRun run{mode, kind_of(mode), mode == RENDER_PASS_MODE_PLAIN, mode == RENDER_PASS_MODE_LOCAL_VIEW, false};
  run.stereo = !run.plain && !run.local;
  // The helpers answer -1 to go on and 0 when refused, which is returned unchanged.
  if (const int refused = open_attempt(cpu, req, fn, run); refused >= 0) return refused;
  // 4. Pending shard cycles are settled before anything is saved.
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  run.t_start = r.perf_ticks();
  if (const int refused = open_pass(cpu, req, run); refused >= 0) return refused;
  // leaks is a running count, so the pass's refused writes are found by subtracting this reading
  // later.
  const uint64_t leaks_before = r.leaks();
  // 7. The guest runs.
  const bool verify = render_pass_verification_enabled() != 0;
  // Must follow open_pass, since its first checkpoint adds the DMA state to the hash.
  const uint64_t before_hash = verify ? state_hash(cpu) : 0;
  run.t_guest = r.perf_ticks();
  // Turns on the device-read guard; roll_back turns it off.
  g_rp.busy = 1;
  g_rp.device_read_fault = 0;
  const uint64_t cycles_at_start = psx_cycle_count;
  const bool traced = run.stereo && psx_frame_trace_enabled() && !render_stereo_capture_only();
  if (run.stereo) render_stereo_eye_started(mode, cycles_at_start, before_hash);
  // 8. Guest time frozen under the watchdog.
  PsxCycleWindowSave freeze{};
  // freeze has to live until roll_back ends the window, and its saved deferral is what
  // describe_abort compares with.
  psx_cycle_freeze_begin(&freeze, render_pass_watchdog_budget(), watchdog_overrun);
  if (run.local) {
    gpu_ws_set_local_view_scope(1);
    render_local_view_set_scope(1);
  }
  g_rp.pass_cpu = cpu;
  // Lets the device-read guard in the tables log the last store's address.
  g_rp.last_store_pc = &g_debug_last_store_pc;
  if (traced) {
    r.draw_counts(&run.drawn_before);
    psx_frame_trace_stage_eye(mode);
  }
  int result = run_guest(cpu, req, fn, user, run, verify, &freeze);
  // 11.
  psx_frame_trace_stage_eye(-1);
  // Taken before the rollback ends the freeze, while the count still includes the guest cycles of
  // this pass.
  st.guest_cycles_last = psx_cycle_count - cycles_at_start;
  if (run.stereo) render_stereo_eye_drawn(mode);
  run.t_guest_end = r.perf_ticks();
  g_rp.pass_cpu = nullptr;
  const uint64_t refused_writes = r.leaks() - leaks_before;
  // These faults override a guest function that returned success, and they are judged before the
  // renderer closes so that a spoiled image is not committed.
  if (g_rp.device_read_fault || refused_writes) {
    result = 0;
    st.vram_leaks += refused_writes;
  }
  // 12. The renderer's side closes.
  close_renderer(mode, result ? req->alpha_q16 : 0, result, &result);
  // Read after the close, so drawing done while closing counts towards the eye.
  if (traced) r.draw_counts(&run.drawn_after);
  // 13. The rollback.
  run.t_restore = r.perf_ticks();
  roll_back(cpu, &freeze, run.local);
  // A failed pass was rolled back too and can serve as a reusable state. A local view that
  // succeeded is the exception and cannot.
  g_rp.restored_valid = !(run.local && result);
  // Read after the rollback: open_pass compares these three with the values at the next begin, and
  // a game that has run on in between makes them differ.
  g_rp.restored_plan = g_rp.plan_serial;
  g_rp.restored_cycle = psx_cycle_count;
  g_rp.restored_stores = g_guest_store_count;
  run.t_restored = r.perf_ticks();
  note_stage_times(run, traced, refused_writes);
  // Runs after the stage times are noted, so hashing does not inflate them, but it does count in
  // last_pass_ms.
  const bool mismatch = verify && verify_rollback(cpu, run, before_hash, &result);
  if (run.stereo) render_stereo_eye_done(result, mismatch);
  // 17.
  const uint64_t t_end = r.perf_ticks();
  st.last_pass_ms = double(t_end - run.t_start) * ms_per_tick();
  average(st.avg_pass_ms, st.last_pass_ms);
  // Passed in raw ticks, not milliseconds, and for plain passes only.
  if (run.plain) r.note_cost(double(t_end - run.t_start));
  note_outcome(run, result, refused_writes);
  // Comes last, when the machine is restored and busy is clear.
  if (run.plain) r.service_presents();
  return result;
}

}  // extern "C"
