// runtime/bios/bios_hle.cpp — kernel-call emulation and boot skip at the
// dispatcher, and the ring of kernel table calls.
//
// The event functions read and write the guest's event control blocks
// through the CPUState callbacks, exactly as the BIOS code would see them.
// A descriptor names its block by its low 16 bits. The index is not checked
// against the table's count: the callbacks keep every access inside guest
// memory, wherever the block lies.
#include <algorithm>
#include <cstring>

#include "diag/guest/guest_view.h"
#include "diag/trace/seq_ring.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_bios_hle.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"

namespace {

// Answers some of the guest's kernel event calls natively and can skip the BIOS shell once, while
// logging what passes through. bios_hle_dispatch receives a physical address and returns 1 if it
// has done the call's work or 0 to let the BIOS code run. B0 calls go through b0_call, which
// checks the guest's event table, runs the function, charges its cycles and records the outcome;
// A0 and C0 calls are just recorded. psx_bios_hle_configure must run first, since it sets the
// switches and installs the hook. The switches and the call ring share one static state object.
constexpr uint32_t kRegV0 = 2, kRegA0 = 4, kRegT1 = 9, kRegRa = 31;
constexpr uint32_t kEvStatusFree = 0, kEvDisabled = 0x1000, kEvEnabled = 0x2000, kEvReady = 0x4000;
constexpr uint32_t kEvModeCall = 0x1000, kEvModeReady = 0x2000;
constexpr uint32_t kOffClass = 0, kOffStatus = 4, kOffSpec = 8, kOffMode = 12, kOffHandler = 16;
constexpr uint32_t kPcbUncached = 0xA0000108u;
// How many of the newest records a repeated call is compared with.
constexpr int kCoalesceWindow = 8;

enum : uint32_t {
  kDeliverEvent = 7,
  kOpenEvent = 8,
  kCloseEvent = 9,
  kTestEvent = 11,
  kEnableEvent = 12,
  kDisableEvent = 13,
};

struct HleState {
  int call_hle_on = 0;    // s_call_hle_on
  int boot_skip_on = 0;   // s_boot_skip_on
  int shell_skipped = 0;  // s_shell_skipped
  qv::diag::SeqRing<PsxHleRecord, PSX_HLE_RING> ring{};
};
HleState s;

// Follows the guest's pointer to the value that identifies the running thread. Returns 0 when the
// pointer does not lead into RAM, as can happen early in boot.
uint32_t current_thread(CPUState *cpu) {
  const uint32_t pcb = cpu->read_word(kPcbUncached);
  // The mask drops the segment bits, so 0x80001234 and 0xA0001234 are both checked as 0x00001234.
  if ((pcb & 0x1FFFFFFFu) >= g_psx_ram_size) return 0;
  return cpu->read_word(pcb);
}

// Folds a call into a recent identical record so that a polling loop does not flush the ring. Two
// calls alternating as A, B, A, B leave two records with a count of 2 each. Records are therefore
// ordered by first occurrence, not by last.
void record(uint32_t vector, uint32_t function, CPUState *cpu, uint32_t result, uint8_t disposition) {
  const uint32_t thread = current_thread(cpu);
  const uint8_t in_exc = psx_get_in_exception() ? 1 : 0;
  const uint32_t *a = &cpu->gpr[kRegA0];
  const uint64_t now = psx_get_cycle_count();
  // Keeps the search inside what the ring holds while it is still nearly empty.
  const uint64_t back = std::min<uint64_t>(s.ring.size(), kCoalesceWindow);
  for (uint64_t k = 1; k <= back; ++k) {
    PsxHleRecord &r = s.ring.at(s.ring.total - k);
    if (r.vector == vector && r.function == function && r.disposition == disposition && r.a0 == a[0] &&
        r.a1 == a[1] && r.a2 == a[2] && r.a3 == a[3] && r.ra == cpu->gpr[kRegRa] && r.result == result &&
        r.thread == thread && r.in_exception == in_exc) {
      ++r.count;
      r.last_cycle = now;
      return;
    }
  }
  PsxHleRecord &r = s.ring.push_numbered(PsxHleRecord{});
  r.first_cycle = r.last_cycle = now;
  r.vector = vector;
  r.function = function;
  r.a0 = a[0];
  r.a1 = a[1];
  r.a2 = a[2];
  r.a3 = a[3];
  r.ra = cpu->gpr[kRegRa];
  r.result = result;
  r.count = 1;
  r.thread = thread;
  r.disposition = disposition;
  r.in_exception = in_exc;
}

// Charges a handled call's cost as translated code's cycles would be charged.
void charge(uint32_t cost) {
  // The factor is 16.16 fixed point, and 0x10000 is 1.0, which needs no scaling. The lost fraction
  // carries over to the next call: at 0x8000 a cost of 45 charges 22 and keeps half a cycle, and a
  // second 45 then charges 23.
  if (g_psx_gcs_recip_q16 != 0x10000u) {
    const uint64_t t = static_cast<uint64_t>(cost) * g_psx_gcs_recip_q16 + g_psx_gcs_frac;
    g_psx_gcs_frac = static_cast<uint32_t>(t & 0xFFFFu);
    cost = static_cast<uint32_t>(t >> 16);
  }
  if (cost) psx_advance_cycles(cost);
}

struct EventTable {
  uint32_t base;
  uint32_t count;
  uint32_t block(uint32_t i) const { return base + PSX_EVCB_BYTES * i; }
};

void deliver_event(CPUState *cpu, const EventTable &t) {
  // Read once before the loop, because a handler run below may change the argument registers.
  const uint32_t cls = cpu->gpr[kRegA0], spec = cpu->gpr[kRegA0 + 1];
  const uint32_t anchor = psx_bios_image.deliver_event_ret;
  // Each block is read afresh from guest memory, so a handler's changes to later blocks take
  // effect during the same delivery.
  for (uint32_t i = 0; i < t.count; ++i) {
    const uint32_t b = t.block(i);
    if (cpu->read_word(b + kOffStatus) != kEvEnabled || cpu->read_word(b + kOffClass) != cls ||
        cpu->read_word(b + kOffSpec) != spec)
      continue;
    const uint32_t mode = cpu->read_word(b + kOffMode);
    // Other modes than these two leave the block enabled and do nothing.
    if (mode == kEvModeReady) {
      cpu->write_word(b + kOffStatus, kEvReady);
    } else if (mode == kEvModeCall) {
      const uint32_t handler = cpu->read_word(b + kOffHandler);
      if (!handler || !anchor) continue;
      const uint32_t ra = cpu->gpr[kRegRa];
      const int phase = g_exec_phase;
      // The handler runs as a nested call whose return address is the anchor. The caller's return
      // address and the execution phase are put back afterwards.
      cpu->gpr[kRegRa] = anchor;
      g_exec_phase = 3;
      psx_dispatch_call(cpu, handler, anchor);
      g_exec_phase = phase;
      cpu->gpr[kRegRa] = ra;
    }
  }
  // Set last, since a handler may have left its own value in the register.
  cpu->gpr[kRegV0] = 0;
}

// Runs one B0 event function; false leaves it to the BIOS.
bool event_call(CPUState *cpu, uint32_t fn, const EventTable &t, uint32_t *cost) {
  const uint32_t index = cpu->gpr[kRegA0] & 0xFFFFu;
  switch (fn) {
    case kDeliverEvent:
      deliver_event(cpu, t);
      *cost = 36 + 12 * t.count;
      return true;
    case kOpenEvent:
      // Takes the first free block. If that is block 3, the descriptor is 0xF1000003 and the cost
      // is 46 + 18 = 64 cycles.
      for (uint32_t i = 0; i < t.count; ++i) {
        const uint32_t b = t.block(i);
        if (cpu->read_word(b + kOffStatus) != kEvStatusFree) continue;
        cpu->write_word(b + kOffClass, cpu->gpr[kRegA0]);
        cpu->write_word(b + kOffSpec, cpu->gpr[kRegA0 + 1]);
        cpu->write_word(b + kOffMode, cpu->gpr[kRegA0 + 2]);
        cpu->write_word(b + kOffHandler, cpu->gpr[kRegA0 + 3]);
        // A new event starts disabled, so deliveries pass it by until it is enabled.
        cpu->write_word(b + kOffStatus, kEvDisabled);
        cpu->gpr[kRegV0] = 0xF1000000u | i;
        *cost = 46 + 6 * i;
        return true;
      }
      // No free block: the guest gets -1, and the call still counts as handled.
      cpu->gpr[kRegV0] = 0xFFFFFFFFu;
      *cost = 40 + 6 * t.count;
      return true;
    case kCloseEvent:
    case kTestEvent:
    case kEnableEvent:
    case kDisableEvent:
      break;
    default:
      return false;  // WaitEvent and the rest run in the BIOS
  }
  const uint32_t st_addr = t.block(index) + kOffStatus;
  const uint32_t st = cpu->read_word(st_addr);
  switch (fn) {
    case kCloseEvent:
      cpu->write_word(st_addr, kEvStatusFree);
      cpu->gpr[kRegV0] = 1;
      *cost = 36;
      return true;
    case kTestEvent:
      // Testing consumes the ready state, so a second test without a new delivery returns 0.
      if (st == kEvReady) cpu->write_word(st_addr, kEvEnabled);
      cpu->gpr[kRegV0] = st == kEvReady ? 1u : 0u;
      *cost = 40;
      return true;
    case kEnableEvent:
      // A free block stays free, while a ready one loses its pending delivery. The guest is told 1
      // either way.
      if (st) cpu->write_word(st_addr, kEvEnabled);
      cpu->gpr[kRegV0] = 1;
      *cost = 40;
      return true;
    case kDisableEvent:
      if (st) cpu->write_word(st_addr, kEvDisabled);
      cpu->gpr[kRegV0] = 1;
      *cost = 40;
      return true;
    default:
      return false;
  }
}

// Returns 1 when the call was completed here. Calls left to the BIOS are recorded too, so the ring
// shows both kinds.
int b0_call(CPUState *cpu) {
  const uint32_t fn = cpu->gpr[kRegT1];
  if (!s.call_hle_on) {
    record(0xB0, fn, cpu, 0, PSX_HLE_PASSED);
    return 0;
  }
  const EventTable t{cpu->read_word(PSX_EVCB_TABLE_ADDR), cpu->read_word(PSX_EVCB_SIZE_ADDR) / PSX_EVCB_BYTES};
  uint32_t cost = 0;
  // A missing or implausible table, as before the kernel has set it up, sends the call to the
  // BIOS. event_call refuses a function before writing anything, so the BIOS then sees untouched
  // state.
  if (!t.base || t.count < 1 || t.count > PSX_EVCB_MAX || !event_call(cpu, fn, t, &cost)) {
    record(0xB0, fn, cpu, 0, PSX_HLE_PASSED);
    return 0;
  }
  charge(cost);
  record(0xB0, fn, cpu, cpu->gpr[kRegV0], PSX_HLE_HANDLED);
  return 1;
}

}  // namespace

extern "C" {

// Decides what to switch on from what was asked and which anchors the BIOS image has. A null
// request gives an all-zero plan; a wish without its anchor sets the matching unavailable flag
// instead.
void psx_bios_hle_plan(PsxBiosHlePlan *out, const PsxBiosHlePlanRequest *request) {
  if (!out) return;
  *out = PsxBiosHlePlan{};
  if (!request) return;
  const PsxBiosHlePlanRequest &r = *request;
  if (r.kernel_calls) {
    out->kernel_calls = r.has_deliver_anchor ? 1 : 0;
    out->kernel_calls_unavailable = r.has_deliver_anchor ? 0 : 1;
    // Kernel calls bring the boot skip with them unless the intro is to be kept, and fast boot
    // overrides that wish.
    if (r.keep_intro && !r.fast_boot) return;
  } else if (!r.fast_boot) {
    return;
  }
  if (r.game_configured) {
    out->boot_skip = r.has_shell_anchor ? 1 : 0;
    out->boot_skip_unavailable = r.has_shell_anchor ? 0 : 1;
  }
}

// Also rearms the one-time shell skip. With both features off the hook is null, so calls are not
// recorded either.
void psx_bios_hle_configure(int32_t kernel_calls, int32_t boot_skip) {
  s.call_hle_on = kernel_calls && psx_bios_image.deliver_event_ret ? 1 : 0;
  s.boot_skip_on = boot_skip && psx_bios_image.shell_entry_phys ? 1 : 0;
  s.shell_skipped = 0;
  g_psx_bios_hle_hook = (s.call_hle_on || s.boot_skip_on) ? bios_hle_dispatch : nullptr;
}

int psx_bios_hle_enabled(void) { return s.call_hle_on; }
int psx_bios_hle_boot_skip_enabled(void) { return s.boot_skip_on; }
// Holds from configuration until the game starts, whether or not the shell has been reached yet.
int psx_bios_hle_boot_turbo_active(void) { return s.boot_skip_on && !fntrace_is_game_started() ? 1 : 0; }

const char *psx_bios_hle_backend_name(void) {
  return s.call_hle_on ? "HLE (LLE fallback)" : "LLE (recompiled BIOS)";
}

int bios_hle_dispatch(CPUState *cpu, uint32_t phys) {
  if (phys == 0xB0) return b0_call(cpu);
  if (phys == 0xA0 || phys == 0xC0) {
    record(phys, cpu->gpr[kRegT1], cpu, 0, PSX_HLE_PASSED);
    return 0;
  }
  const uint32_t shell = psx_bios_image.shell_entry_phys;
  // Skips the first arrival at the shell before the game starts; a later one runs normally until
  // the next configure.
  if (shell && phys == shell && s.boot_skip_on && !s.shell_skipped && !fntrace_is_game_started()) {
    s.shell_skipped = 1;
    cpu->gpr[kRegV0] = 0;
    record(shell, 0, cpu, 0, PSX_HLE_SHELL_SKIPPED);
    return 1;
  }
  return 0;
}

uint64_t psx_hle_ring_seq(void) { return s.ring.total; }

// Returns null for a sequence number the ring does not hold. The record can change afterwards,
// through folding or by being overwritten.
const PsxHleRecord *psx_hle_ring_entry(uint64_t seq) {
  return s.ring.holds(seq) ? &s.ring.at(seq) : nullptr;
}

}  // extern "C"
