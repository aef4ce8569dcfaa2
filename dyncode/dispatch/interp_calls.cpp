// dyncode/dispatch/interp_calls.cpp — calls made by interpreted code: native
// attempts under the call contract and the host-stack guard, nested
// dispatcher calls, inline interpretation, and the debugger's call/return
// ring.
#include "dyncode/dispatch/interp_calls.h"

#include <pthread.h>

#include <cstdint>

#include "diag/guest/guest_view.h"
#include "diag/switches.h"
#include "diag/trace/fntrace.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dispatch/dispatch_internal.h"
#include "dyncode/interp/interp.h"
#include "dyncode/interp/interp_internal.h"
#include "dyncode/loader/overlay_loader.h"
#include "dyncode/shadow/ls_shadow.h"
#include "platform/fiber.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_game_addresses.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_traps.h"

extern "C" {
// Carries out the calls that interpreted JAL and JALR make. Outside precise mode, shadow replay
// and span runs, a linking call tries the override hook, then a compiled game row, then the shard
// loader; if none takes it, the callee is interpreted inline or goes through the nested
// dispatcher. Result 0 means the callee came back and interpretation goes on at *next_out with
// cpu->pc 0; result 1 means control leaves the current run and cpu->pc says where to.
// g_psx_call_bail is shared by all these paths and must be looked at before cpu->pc or the
// registers, since a pending bail overrides a normal return.
uint32_t g_nl_exit_code = 0;
CallRetRecord g_callret_ring[64];
uint64_t g_callret_seq = 0;
uint32_t g_callret_lo = 0, g_callret_hi = 0;
}

namespace {

using namespace qv::dyncode;

struct CallSwitches {
  int mixed_owner = -1;     // PSX_MIXED_OWNER, -1 until read
  uint32_t stack_kb = 0;    // PSX_MIXED_STACK_KB, 0 until read
};
CallSwitches sw;

bool mixed_owner_on() {
  if (sw.mixed_owner < 0) sw.mixed_owner = psx_switch_rule("PSX_MIXED_OWNER", PSX_SWITCH_DEFAULT_ON);
  return sw.mixed_owner != 0;
}

uint32_t stack_limit_kb() {
  // The lower clamp of 64 keeps a read value from ever being 0, which marks the switch as unread.
  if (!sw.stack_kb) sw.stack_kb = static_cast<uint32_t>(psx_env_int_clamped("PSX_MIXED_STACK_KB", 700, 64, 1 << 22));
  return sw.stack_kb;
}

}  // namespace

namespace qv::dyncode {

uintptr_t host_stack_top() {
  // A fiber runs on its own stack, so it is asked first; the cached thread value would give a
  // meaningless depth there.
  if (void *top = qv::platform::fiber_stack_top(qv::platform::fiber_current())) return reinterpret_cast<uintptr_t>(top);
  thread_local uintptr_t thread_top = 0;
  if (!thread_top) {
    pthread_attr_t attr;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstack(&attr, &addr, &size);
      pthread_attr_destroy(&attr);
    }
    // pthread_attr_getstack reports the lowest address, so the top is that plus the size. If the
    // query fails the sum stays 0, the depth then measures as 0, and the next call asks again.
    thread_top = reinterpret_cast<uintptr_t>(addr) + size;
  }
  return thread_top;
}

}  // namespace qv::dyncode

namespace {

bool host_stack_exhausted() {
  const uintptr_t top = host_stack_top();
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const uintptr_t used = top > here ? top - here : 0;
  // The multiplication is done in uintptr_t because the largest setting, 4194304 KiB, is 2^32
  // bytes and would wrap to 0 in 32 bits. The default of 700 trips above 716800 bytes.
  return used > static_cast<uintptr_t>(stack_limit_kb()) * 1024u;
}

uint64_t exception_entries() {
  uint64_t n = 0;
  psx_get_freeze_diag(nullptr, nullptr, nullptr, nullptr, &n, nullptr);
  return n;
}

// Sets the bail for a callee that came back with another sp or ra.
int break_contract(CPUState *cpu, uint32_t ret, uint32_t sp0) {
  g_psx_call_bail = 1;
  ++g_psx_bail_first;
  psx_bail_record(ret, sp0, cpu->gpr[31], cpu->gpr[29]);
  // Control goes where the callee's own ra points, not to the expected return address.
  cpu->pc = cpu->gpr[31];
  return 1;
}

// After a native callee returned normally: the boundary service at the
// return address, then interpretation goes on there.
int returned_to(CPUState *cpu, uint32_t ret, uint32_t *next_out) {
  if (dirty_ram_pump_boundary(cpu, ret, 5)) return 1;
  // The boundary service leaves cpu->pc at ret; it is cleared because result 0 hands the address
  // over in *next_out instead.
  cpu->pc = 0;
  *next_out = ret;
  return 0;
}

// A callee the interpreter runs inline: run-time code above the kernel's
// 64 KiB. A JAL also asks that the word there could be code, and sends one
// that could not through the nested dispatcher; a JALR takes the page alone,
// and a word that is no code is then refused where it stands.
bool inline_page(uint32_t target) {
  return ram_index(target, g_psx_ram_mask) > 0xFFFF && dirty_ram_is_dirty(target & kPhysMask);
}

bool inline_target(uint32_t target) {
  // The page test comes first, so the word is fetched only for a target in dirty RAM above the
  // kernel area.
  if (!inline_page(target)) return false;
  const uint32_t w = fetch_word(target);
  return w != 0xFFFFFFFFu && w != 0xFFFFFFFDu && looks_decodable(w);
}

CallRetRecord *ring_open(const CPUState *cpu, uint32_t pc, uint32_t target) {
  if (!callret_armed() || pc < g_callret_lo || pc >= g_callret_hi) return nullptr;
  // The sequence number keeps counting while the low six bits pick the slot: record 64 overwrites
  // slot 0.
  CallRetRecord &r = g_callret_ring[g_callret_seq++ & 63];
  r = CallRetRecord{};
  r.cycle = psx_get_cycle_count();
  r.frame = psx_host_frame32();
  r.call_pc = pc;
  r.target = target;
  r.sp = cpu->gpr[29];
  r.ra = cpu->gpr[31];
  r.r16 = cpu->gpr[16];
  r.r19 = cpu->gpr[19];
  // These three hold starting counts until ring_close turns them into differences. Unsigned
  // subtraction survives a wrap: start 0xFFFFFFFE and end 3 give 5.
  r.compiled_hits = static_cast<uint32_t>(g_dirty_ram_native_handoffs);
  r.interp_blocks = static_cast<uint32_t>(g_dirty_ram_blocks_run);
  r.exc_entries = static_cast<uint32_t>(exception_entries());
  return &r;
}

void ring_close(CallRetRecord *r, const CPUState *cpu, uint32_t outcome) {
  if (!r) return;
  r->outcome = outcome;
  r->compiled_hits = static_cast<uint32_t>(g_dirty_ram_native_handoffs) - r->compiled_hits;
  r->interp_blocks = static_cast<uint32_t>(g_dirty_ram_blocks_run) - r->interp_blocks;
  r->exc_entries = static_cast<uint32_t>(exception_entries()) - r->exc_entries;
  r->end_pc = cpu->pc;
  r->end_ra = cpu->gpr[31];
  r->end_sp = cpu->gpr[29];
  r->end_r16 = cpu->gpr[16];
  r->end_r19 = cpu->gpr[19];
  r->end_v0 = cpu->gpr[2];
  r->end_bail = static_cast<uint32_t>(g_psx_call_bail);
  r->end_rfe_pending = static_cast<uint32_t>(g_rfe_escape_pending);
  r->end_escape_reason = static_cast<uint32_t>(g_exc_escape_reason);
  r->end_in_exc = static_cast<uint32_t>(psx_get_in_exception());
  r->func_addr = g_debug_current_func_addr;
}

}  // namespace

namespace qv::dyncode {

int interp_call_jal(CPUState *cpu, uint32_t pc, uint32_t target, uint32_t *next_out) {
  // The return address lies past the delay slot: a call at 0x80010000 returns to 0x80010008.
  const uint32_t ret = pc + 8;
  if (g_precise_mode || g_ls_replay_active || span_contains(pc & kPhysMask)) {
    cpu->pc = target;
    return 1;
  }
  const uint32_t sp0 = cpu->gpr[29];
  bool handled = false;
  if (g_psx_func_override_hook) {
    // Zeroed before each attempt, so that a nonzero pc afterwards means the callee left for
    // somewhere other than its return.
    cpu->pc = 0;
    handled = g_psx_func_override_hook(cpu, target & kPhysMask) != 0;
  }
  if (!handled) {
    cpu->pc = 0;
    handled = interp_enter_compiled(cpu, target) != 0;
  }
  if (!handled) {
    cpu->pc = 0;
    handled = overlay_loader_call_native(cpu, target) != 0;
  }
  if (handled) {
    // Tested before sp and ra, which need not match this call when control is bound elsewhere.
    if (g_psx_call_bail || cpu->pc != 0) return 1;
    if (cpu->gpr[29] != sp0 || cpu->gpr[31] != ret) return break_contract(cpu, ret, sp0);
    return returned_to(cpu, ret, next_out);
  }
  if (inline_target(target)) {
    cpu->pc = target;
    return 1;
  }
  return dispatch_nonlocal_call(cpu, target, ret, next_out);
}

int interp_call_jalr(CPUState *cpu, uint32_t pc, uint32_t target, uint32_t rd, uint32_t *next_out) {
  CallRetRecord *rec = ring_open(cpu, pc, target);
  if (g_precise_mode || g_ls_replay_active || span_contains(pc & kPhysMask)) {
    cpu->pc = target;
    ring_close(rec, cpu, 1);
    return 1;
  }
  // The link went to a register other than ra, so the check of ra against the return address
  // cannot apply; the target is simply interpreted next.
  if (rd != 31) {
    cpu->pc = target;
    ring_close(rec, cpu, 14);
    return 1;
  }
  const uint32_t ret = pc + 8;
  const uint32_t sp0 = cpu->gpr[29];
  // The three native attempts, each with its outcome codes: bail, pc set,
  // contract broken, returned, returned but redirected at the return.
  struct Codes {
    uint32_t bail, pc_set, broken, returned, redirected;
  };
  // A redirect at the return adds 256 to the returned code: 5 becomes 261 and 10 becomes 266.
  static constexpr Codes kOverride{6, 6, 6, 6, 262}, kCompiled{2, 3, 4, 5, 261}, kShard{7, 8, 9, 10, 266};
  const Codes *codes = nullptr;
  if (g_psx_func_override_hook) {
    cpu->pc = 0;
    if (g_psx_func_override_hook(cpu, target & kPhysMask)) codes = &kOverride;
  }
  if (!codes) {
    cpu->pc = 0;
    if (interp_enter_compiled(cpu, target)) codes = &kCompiled;
  }
  if (!codes) {
    cpu->pc = 0;
    if (overlay_loader_call_native(cpu, target)) codes = &kShard;
  }
  if (codes) {
    if (g_psx_call_bail) {
      ring_close(rec, cpu, codes->bail);
      return 1;
    }
    if (cpu->pc != 0) {
      ring_close(rec, cpu, codes->pc_set);
      return 1;
    }
    if (psx_call_contract(cpu, ret, sp0)) {
      ring_close(rec, cpu, codes->broken);
      return 1;
    }
    cpu->pc = ret;
    const int r = returned_to(cpu, ret, next_out);
    ring_close(rec, cpu, r ? codes->redirected : codes->returned);
    return r;
  }
  if (!inline_page(target)) {
    const int r = dispatch_nonlocal_call(cpu, target, ret, next_out);
    // A call that returned but was redirected by the boundary service is recorded as 269; codes 11
    // and 12 stay as they are.
    ring_close(rec, cpu, g_nl_exit_code + (g_nl_exit_code == 13 && r ? 256u : 0u));
    return r;
  }
  cpu->pc = target;
  // Closed before the callee runs, so the end fields show the state at entry, not at return.
  ring_close(rec, cpu, 14);
  return 1;
}

int run_compiled_row(CPUState *cpu, uint32_t target, const GameDispatchEntry *row) {
  const Restore<int32_t> depth(g_mixed_depth);
  ++g_mixed_depth;
  ls_func_enter(target, cpu);
  int r;
  {
    const Restore<int> phase(g_exec_phase);
    g_exec_phase = 3;
    r = psx_dispatch_game_row(cpu, target, row);
  }
  ls_func_exit(target, cpu, r);
  return r;
}

}  // namespace qv::dyncode

extern "C" {

int interp_enter_compiled(CPUState *cpu, uint32_t target) {
  // Counted ahead of the row lookup, so an attempt that finds no row counts too.
  if (target == qv::game::kCountedEntryA954) site_note_interp_reentry();
  const GameDispatchEntry *row = psx_game_text_native_row(target);
  if (!row) return 0;
  // Too deep a host stack reports the call as handled with a bail pending and pc at the target.
  // Callers then return 1 and unwind, and the callee has not started.
  if (mixed_owner_on() && host_stack_exhausted()) {
    cpu->pc = target;
    g_psx_call_bail = 1;
    return 1;
  }
  return run_compiled_row(cpu, target, row);
}

int dispatch_nonlocal_call(CPUState *cpu, uint32_t target, uint32_t ret, uint32_t *next_out) {
  {
    const Restore<int> phase(g_exec_phase);
    g_exec_phase = 3;
    cpu->pc = 0;
    psx_dispatch_call(cpu, target, ret);
  }
  if (g_psx_call_bail) {
    g_nl_exit_code = 11;
    return 1;
  }
  if (cpu->pc != 0) {
    g_nl_exit_code = 12;
    return 1;
  }
  g_nl_exit_code = 13;
  cpu->pc = ret;
  if (dirty_ram_pump_boundary(cpu, ret, 5)) return 1;
  cpu->pc = 0;
  *next_out = ret;
  return 0;
}

int psx_call_contract(CPUState *cpu, uint32_t ret, uint32_t saved_sp) {
  if (g_psx_call_bail) {
    // A pending bail ends at the frame it was heading for: pc equals this call's return address
    // and sp is the saved one. The call then counts as returned normally; any other frame passes
    // the bail outward.
    if (cpu->pc == ret && cpu->gpr[29] == saved_sp) {
      g_psx_call_bail = 0;
      cpu->pc = 0;
      ++g_psx_bail_resolved;
      return 0;
    }
    return 1;
  }
  if (cpu->gpr[29] == saved_sp && cpu->gpr[31] == ret) return 0;
  return break_contract(cpu, ret, saved_sp);
}

int dirty_ram_pump_boundary(CPUState *cpu, uint32_t address, int site) {
  pump_note_serviced();
  // Interrupts already checked at this cycle are not serviced twice; pc is set directly so the
  // tests below hold on both paths.
  if (!psx_interrupts_checked_at_current_cycle(address)) pump_service(cpu, address, site);
  else cpu->pc = address;
  if (g_psx_call_bail) return 1;
  // Only bits inside the physical mask count, so another alias of the same address is no redirect.
  // A pc of 0 is counted below and treated as resuming at the address.
  if (cpu->pc != 0 && ((cpu->pc ^ address) & kPhysMask) != 0) return 1;
  if (cpu->pc == 0 && address != 0) ++g_async_rfe_fire_count;
  cpu->pc = address;
  return 0;
}

// The range excludes its upper end, so equal bounds, as at start-up, leave the ring off.
int callret_armed(void) { return g_callret_lo < g_callret_hi ? 1 : 0; }

uint32_t interp_calls_stack_limit_kb(void) { return stack_limit_kb(); }

void interp_calls_forget_switches(void) { sw = CallSwitches{}; }

}  // extern "C"
