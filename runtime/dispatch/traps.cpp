// runtime/dispatch/traps.cpp — fatal guest traps, unknown dispatch with trampoline
// recovery, the bail ledger and the return-address tripwire.
//
// A dispatch to an address that nothing can run is first read as a
// trampoline whose destination follows from the guest code (a jump, a
// register jump, a BIOS table-call veneer, a loaded address, a jump table).
// Recovery runs the trampoline's own register work and its delay slot as the
// processor would (arithmetic, loads and stores, multiplies and divides, HI
// and LO moves), so what the guest code does is not lost; a slot that cannot
// run here is passed over, said once, and the jump taken. Only a shape that
// is not recognised is recorded and, unless switched off, stops the program
// with a report.
#include "runtime/include/psx_traps.h"

#include "diag/crash/crash_trace.h"
#include "diag/crash/fatal.h"
#include "diag/log.h"
#include "diag/switches.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_game_addresses.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_unaligned.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

extern "C" {
int g_pc0_reason = 0;
uint64_t g_sentinel_reach_traps = 0;
uint32_t g_sentinel_reach_async = 0;
uint64_t g_async_rfe_fire_count = 0;
int32_t g_ra_tw_latched = 0;
uint32_t g_ra_tw_site = 0, g_ra_tw_prev_ra = 0, g_ra_tw_pc = 0, g_ra_tw_frame = 0, g_ra_tw_sp = 0;
int32_t g_ra_tw_in_exc = 0;
}

namespace {

constexpr uint32_t kSentinel = 0x80000048u;
using qv::game::kCallbackMask;
using qv::game::kCallbackTable;
constexpr size_t kMisalignedReportBytes = 16384;

struct BailSlot {
  uint32_t site_ra, found_ra, site_sp, found_sp;
  uint64_t count;
  uint32_t frame;
  uint8_t used;
};

struct BailFirst {
  uint32_t site_ra, site_sp, found_ra, found_sp;
  uint32_t frame;
  int32_t in_exception;
};

struct TrapState {
  int adel_hits = 0;
  int fail_fast = -1;  // PSX_FAIL_FAST_UNKNOWN_DISPATCH, read once
  bool bail_first_latched = false;
  BailFirst bail_first{};
  BailSlot ledger[PSX_BAIL_LEDGER_SLOTS]{};
  uint32_t bail_unique = 0;
  bool slot_skip_said = false;  // a trampoline's delay slot was passed over
};
TrapState t;

uint32_t frame_low() { return psx_host_frame32(); }

uint32_t peek(uint32_t addr) { return psx_peek_word_untraced(addr); }

// ---- Trampoline recovery ---------------------------------------------------

inline uint32_t op_of(uint32_t w) { return w >> 26; }
inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t funct_of(uint32_t w) { return w & 63; }
inline uint32_t simm_of(uint32_t w) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w))); }

inline bool is_jr(uint32_t w) { return op_of(w) == 0 && funct_of(w) == 8 && (w & 0x001FF800u) == 0; }
inline bool is_addiu(uint32_t w) { return op_of(w) == 9; }
inline bool is_lui(uint32_t w) { return op_of(w) == 15; }

// A register write the trampoline makes; applied only when the whole shape
// is recognised.
struct RegWrites {
  uint32_t reg[4];
  uint32_t value[4];
  int n = 0;
  void add(uint32_t r, uint32_t v) {
    reg[n] = r;
    value[n] = v;
    ++n;
  }
};

// The result of an instruction that only computes a register from
// registers and immediates; false for anything else (memory, HI/LO,
// coprocessors, jumps, traps) and for ADD/ADDI/SUB that would overflow.
bool pure_alu(const CPUState *cpu, uint32_t w, uint32_t *dest, uint32_t *value) {
  const uint32_t s = cpu->gpr[rs_of(w)], tv = cpu->gpr[rt_of(w)];
  const uint32_t imm = simm_of(w), uimm = w & 0xFFFF;
  const uint32_t sh = (w >> 6) & 31;
  switch (op_of(w)) {
    case 0: {
      *dest = rd_of(w);
      switch (funct_of(w)) {
        case 0x00: *value = tv << sh; return true;
        case 0x02: *value = tv >> sh; return true;
        case 0x03: *value = static_cast<uint32_t>(static_cast<int32_t>(tv) >> sh); return true;
        case 0x04: *value = tv << (s & 31); return true;
        case 0x06: *value = tv >> (s & 31); return true;
        case 0x07: *value = static_cast<uint32_t>(static_cast<int32_t>(tv) >> (s & 31)); return true;
        case 0x20:
        case 0x22: {
          const int64_t r = funct_of(w) == 0x20 ? int64_t(int32_t(s)) + int32_t(tv) : int64_t(int32_t(s)) - int32_t(tv);
          if (r != int64_t(int32_t(r))) return false;
          *value = static_cast<uint32_t>(r);
          return true;
        }
        case 0x21: *value = s + tv; return true;
        case 0x23: *value = s - tv; return true;
        case 0x24: *value = s & tv; return true;
        case 0x25: *value = s | tv; return true;
        case 0x26: *value = s ^ tv; return true;
        case 0x27: *value = ~(s | tv); return true;
        case 0x2A: *value = int32_t(s) < int32_t(tv) ? 1u : 0u; return true;
        case 0x2B: *value = s < tv ? 1u : 0u; return true;
        default: return false;
      }
    }
    case 0x08: {
      const int64_t r = int64_t(int32_t(s)) + int32_t(imm);
      if (r != int64_t(int32_t(r))) return false;
      *dest = rt_of(w);
      *value = static_cast<uint32_t>(r);
      return true;
    }
    case 0x09: *dest = rt_of(w); *value = s + imm; return true;
    case 0x0A: *dest = rt_of(w); *value = int32_t(s) < int32_t(imm) ? 1u : 0u; return true;
    case 0x0B: *dest = rt_of(w); *value = s < imm ? 1u : 0u; return true;
    case 0x0C: *dest = rt_of(w); *value = s & uimm; return true;
    case 0x0D: *dest = rt_of(w); *value = s | uimm; return true;
    case 0x0E: *dest = rt_of(w); *value = s ^ uimm; return true;
    case 0x0F: *dest = rt_of(w); *value = uimm << 16; return true;
    default: return false;
  }
}

// A delay-slot load or store through the CPU's memory callbacks, as the
// processor would make it. False, with nothing done, for any other
// instruction and for an address not aligned to its width (the processor
// would raise an address error there instead).
bool slot_memory(CPUState *cpu, uint32_t w) {
  const uint32_t op = op_of(w), rt = rt_of(w);
  const uint32_t addr = cpu->gpr[rs_of(w)] + simm_of(w);
  const uint32_t old = cpu->gpr[rt];
  auto load = [&](uint32_t v) {
    if (rt) cpu->gpr[rt] = v;
    return true;
  };
  switch (op) {
    case 0x20: return load(static_cast<uint32_t>(static_cast<int8_t>(cpu->read_byte(addr))));
    case 0x24: return load(cpu->read_byte(addr) & 0xFFu);
    case 0x21:
      if (addr & 1) return false;
      return load(static_cast<uint32_t>(static_cast<int16_t>(cpu->read_half(addr))));
    case 0x25:
      if (addr & 1) return false;
      return load(cpu->read_half(addr) & 0xFFFFu);
    case 0x23:
      if (addr & 3) return false;
      return load(cpu->read_word(addr));
    case 0x22: return load(psx_lwl_merge(addr, old, cpu->read_word(addr & ~3u)));  // LWL
    case 0x26: return load(psx_lwr_merge(addr, old, cpu->read_word(addr & ~3u)));  // LWR
    case 0x28: cpu->write_byte(addr, old & 0xFFu); return true;
    case 0x29:
      if (addr & 1) return false;
      cpu->write_half(addr, old & 0xFFFFu);
      return true;
    case 0x2B:
      if (addr & 3) return false;
      cpu->write_word(addr, old);
      return true;
    case 0x2A: psx_swl(cpu, addr, old); return true;  // SWL
    case 0x2E: psx_swr(cpu, addr, old); return true;  // SWR
    default: return false;
  }
}

// A delay-slot move to or from HI and LO, or a multiply or divide, with
// the timing translated code gives them: the result is ready after the
// unit's latency, and MFHI and MFLO wait for it.
bool slot_hilo(CPUState *cpu, uint32_t w) {
  if (op_of(w) != 0) return false;
  const uint32_t rd = rd_of(w), x = cpu->gpr[rs_of(w)], y = cpu->gpr[rt_of(w)];
  switch (funct_of(w)) {
    case 0x10:
    case 0x12:
      if (rd) cpu->gpr[rd] = funct_of(w) == 0x10 ? cpu->hi : cpu->lo;
      psx_muldiv_stall(cpu);
      return true;
    case 0x11: cpu->hi = x; return true;
    case 0x13: cpu->lo = x; return true;
    case 0x18:
    case 0x19: {
      const bool sign = funct_of(w) == 0x18;
      const uint64_t p = sign ? static_cast<uint64_t>(int64_t(int32_t(x)) * int64_t(int32_t(y))) : uint64_t(x) * y;
      cpu->lo = static_cast<uint32_t>(p);
      cpu->hi = static_cast<uint32_t>(p >> 32);
      psx_muldiv_set(cpu, sign ? psx_mult_latency_s(x) : psx_mult_latency_u(x));
      return true;
    }
    case 0x1A:
    case 0x1B:
      if (funct_of(w) == 0x1A) psx_div(cpu, x, y);
      else psx_divu(cpu, x, y);
      psx_muldiv_set(cpu, PSX_DIV_LATENCY);
      return true;
    default: return false;
  }
}

// What a delay slot that is not run holds, for the line that says so.
const char *slot_kind(uint32_t w) {
  const uint32_t op = op_of(w);
  if ((op & 0x3Cu) == 0x10u || (op & 0x3Cu) == 0x30u || (op & 0x3Cu) == 0x38u) return "a coprocessor instruction";
  if (op == 0 && (funct_of(w) == 0x0C || funct_of(w) == 0x0D)) return "a system call or break";
  if ((op >= 0x20 && op <= 0x26) || (op >= 0x28 && op <= 0x2E)) return "a misaligned load or store";
  if (op == 0 && (funct_of(w) == 0x20 || funct_of(w) == 0x22)) return "an overflowing add or subtract";
  if (op == 0x08) return "an overflowing add";
  return "an instruction a delay slot cannot hold";
}

// Runs the recognised trampoline: its own register writes, then its delay
// slot, then the jump. The delay slot sees the registers as the trampoline
// left them and runs as the processor would run it: arithmetic, a load or a
// store through the memory callbacks, a multiply or divide, a move to or
// from HI and LO. Any other slot (a coprocessor instruction, a trap, an
// access or an add the processor would fault on) is passed over, said once
// in a line, and the jump still taken: the destination is known, and
// stopping the program there would lose more than the one instruction.
void finish_trampoline(CPUState *cpu, uint32_t addr, const RegWrites &writes, uint32_t slot, uint32_t target) {
  for (int i = 0; i < writes.n; ++i)
    if (writes.reg[i]) cpu->gpr[writes.reg[i]] = writes.value[i];
  if (slot != 0) {
    uint32_t d = 0, v = 0;
    if (pure_alu(cpu, slot, &d, &v)) {
      if (d) cpu->gpr[d] = v;
    } else if (!slot_memory(cpu, slot) && !slot_hilo(cpu, slot) && !t.slot_skip_said) {
      t.slot_skip_said = true;
      psx_log(QV_LOG_WARNING
              "the trampoline at 0x%08X goes on to 0x%08X without its delay slot 0x%08X (%s); said once\n",
              addr, target, slot, slot_kind(slot));
    }
  }
  cpu->pc = target;
}

bool recover_trampoline(CPUState *cpu, uint32_t addr) {
  const uint32_t w0 = peek(addr), w1 = peek(addr + 4), w2 = peek(addr + 8);
  RegWrites writes;
  // J target (the address's segment bits kept).
  if (op_of(w0) == 2) {
    finish_trampoline(cpu, addr, writes, w1, (addr & 0xF0000000u) | ((w0 & 0x03FFFFFFu) << 2));
    return true;
  }
  // JR rs: the target is read before the delay slot runs.
  if (is_jr(w0)) {
    finish_trampoline(cpu, addr, writes, w1, cpu->gpr[rs_of(w0)]);
    return true;
  }
  // ADDIU rt, zero, imm; JR rt: the BIOS table-call veneers.
  if (is_addiu(w0) && rs_of(w0) == 0 && is_jr(w1) && rs_of(w1) == rt_of(w0) && rt_of(w0) != 0) {
    writes.add(rt_of(w0), simm_of(w0));
    finish_trampoline(cpu, addr, writes, w2, simm_of(w0));
    return true;
  }
  // LUI rX, hi; ADDIU/ORI rX, rX, lo; then JR rX or a jump-table lookup.
  if (!is_lui(w0)) return false;
  const uint32_t rx = rt_of(w0);
  if (rx == 0 || rs_of(w1) != rx || rt_of(w1) != rx) return false;
  uint32_t target;
  if (op_of(w1) == 9) target = (w0 << 16) + simm_of(w1);
  else if (op_of(w1) == 0x0D) target = (w0 << 16) | (w1 & 0xFFFF);
  else return false;
  if (is_jr(w2)) {
    if (rs_of(w2) != rx) return false;
    writes.add(rx, target);
    finish_trampoline(cpu, addr, writes, peek(addr + 12), target);
    return true;
  }
  // SLL rD, rT, 2; ADD(U) rX, rX, rD; LW rX, off(rX); [NOP;] JR rX.
  const uint32_t w3 = peek(addr + 12), w4 = peek(addr + 16), w5 = peek(addr + 20), w6 = peek(addr + 24);
  if (!(op_of(w2) == 0 && funct_of(w2) == 0 && ((w2 >> 6) & 31) == 2 && rs_of(w2) == 0)) return false;
  const uint32_t rd = rd_of(w2), rt = rt_of(w2);
  if (rd == 0) return false;
  if (!(op_of(w3) == 0 && (funct_of(w3) == 0x20 || funct_of(w3) == 0x21) && rs_of(w3) == rx && rd_of(w3) == rx &&
        rt_of(w3) == rd && ((w3 >> 6) & 31) == 0))
    return false;
  if (!(op_of(w4) == 0x23 && rs_of(w4) == rx && rt_of(w4) == rx)) return false;
  uint32_t slot;
  if (is_jr(w5) && rs_of(w5) == rx) slot = w6;
  else if (w5 == 0 && is_jr(w6) && rs_of(w6) == rx) slot = peek(addr + 28);
  else return false;
  // rD may be rT: the index is read before the SLL writes it. rD == rX
  // cannot match: the ADD would then add rX to itself.
  if (rd == rx) return false;
  // The table entry is at the LW's own address, offset included, as the
  // processor computes it (a table reached through a nonzero offset would
  // otherwise jump through the wrong entry).
  const uint32_t index = cpu->gpr[rt] << 2;
  const uint32_t entry = target + index + simm_of(w4);
  const uint32_t dest = peek(entry);
  // In program order: rD by the SLL, then rX by the ADD and the LW.
  writes.add(rd, index);
  writes.add(rx, dest);
  finish_trampoline(cpu, addr, writes, slot, dest);
  return true;
}

bool fail_fast_on() {
  if (t.fail_fast < 0) {
    t.fail_fast = psx_switch_rule("PSX_FAIL_FAST_UNKNOWN_DISPATCH", PSX_SWITCH_DEFAULT_ON);
  }
  return t.fail_fast != 0;
}

// Appends to a bounded report; the text stops at the buffer's end.
__attribute__((format(printf, 4, 5))) void report_append(char *buf, size_t cap, size_t *n, const char *fmt, ...) {
  if (*n + 1 >= cap) return;
  va_list ap;
  va_start(ap, fmt);
  const int k = std::vsnprintf(buf + *n, cap - *n, fmt, ap);
  va_end(ap);
  if (k > 0) *n += static_cast<size_t>(k) < cap - *n ? static_cast<size_t>(k) : cap - *n - 1;
}

[[noreturn]] void misaligned_report(CPUState *cpu, uint32_t addr, uint32_t phys) {
  static char report[kMisalignedReportBytes];
  size_t n = 0;
  auto put = [&](const char *fmt, auto... args) { report_append(report, sizeof report, &n, fmt, args...); };
  put("DISPATCH FATAL: misaligned target 0x%08X\n  aligned form: 0x%08X\n  physical:     0x%08X\n"
      "  cpu->pc:      0x%08X\n  $ra:          0x%08X\n  $t9:          0x%08X\n  $v0:          0x%08X\n"
      "  $a0:          0x%08X\n  $a1:          0x%08X\n  $a2:          0x%08X\n  $a3:          0x%08X\n"
      "  COP0_EPC:     0x%08X\n  COP0_SR:      0x%08X\n  COP0_Cause:   0x%08X\n",
      addr, addr & ~3u, phys, cpu->pc, cpu->gpr[31], cpu->gpr[25], cpu->gpr[2], cpu->gpr[4], cpu->gpr[5],
      cpu->gpr[6], cpu->gpr[7], cpu->cop0[PSX_COP0_EPC], cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE]);
  const uint64_t seq = crash_trace_dispatch_seq_get();
  const uint64_t tail = seq < 32 ? seq : 32;
  put("\n  dispatch_tail (last %d of %llu):\n", static_cast<int>(tail), static_cast<unsigned long long>(seq));
  for (uint64_t i = 0; i < tail && n <= 16335; ++i)
    put("    [%3d] 0x%08X\n", static_cast<int>(i),
        crash_trace_dispatch_ring_get(static_cast<uint32_t>(seq - tail + i)));
  const uint8_t *ram = memory_get_ram_ptr();
  const uint32_t ram_bytes = memory_get_ram_bytes();
  for (uint32_t value : {addr, addr & ~3u}) {
    put("\n  RAM scan for 0x%08X:\n", value);
    int hits = 0;
    for (uint32_t off = 0; ram && off + 4 <= ram_bytes && hits < 16 && n < 16320; off += 4) {
      uint32_t w;
      std::memcpy(&w, ram + off, 4);
      if (w != value) continue;
      put("    RAM[0x%08X] = 0x%08X\n", 0x80000000u + off, w);
      ++hits;
    }
    if (!hits) put("    (not found in live PSX RAM)\n");
  }
  psx_log("%s", report);
  trap_crash(report);
}

}  // namespace

void traps_forget_switches() { t.fail_fast = -1; }

extern "C" {

void trap_crash(const char *message) {
  if (FILE *f = std::fopen(PSX_CRASH_NOTE_FILE, "w")) {
    std::fputs(message, f);
    std::fputc('\n', f);
    std::fclose(f);
  }
  psx_fatal_halt(message);
}

void psx_break(CPUState *cpu, uint32_t code, uint32_t pc) {
  (void)cpu;
  char msg[64];
  std::snprintf(msg, sizeof msg, "BREAK @ PC=0x%08X, code=0x%05X", pc, code & 0xFFFFFu);
  trap_crash(msg);
}

void psx_arith_overflow(CPUState *cpu) {
  char msg[64];
  std::snprintf(msg, sizeof msg, "OVERFLOW @ PC=0x%08X", cpu->pc);
  trap_crash(msg);
}

void psx_unaligned_access(CPUState *cpu, uint32_t addr, uint32_t pc) {
  char msg[1024];
  const int hit = ++t.adel_hits;
  int n = std::snprintf(msg, sizeof msg,
                        "ADEL: addr=0x%08X PC=0x%08X ra=0x%08X v0=0x%08X a0=0x%08X t9=0x%08X (hit #%d)\n"
                        "  Callback table at 0x800DFEE0:",
                        addr, pc, cpu->gpr[31], cpu->gpr[2], cpu->gpr[4], cpu->gpr[25], hit);
  for (int i = 0; i <= 10 && n > 0 && static_cast<size_t>(n) < sizeof msg; ++i)
    n += std::snprintf(msg + n, sizeof msg - n, " [%d]=0x%08X", i, peek(kCallbackTable + 4u * i));
  if (n > 0 && static_cast<size_t>(n) < sizeof msg)
    std::snprintf(msg + n, sizeof msg - n, "\n  Mask=0x%08X s0=0x%08X s1=0x%08X s2=0x%08X", peek(kCallbackMask),
                  cpu->gpr[16], cpu->gpr[17], cpu->gpr[18]);
  trap_crash(msg);
}

void psx_unknown_dispatch(CPUState *cpu, uint32_t addr, uint32_t phys) {
  if (addr == 0) {
    g_pc0_reason = 4;
    cpu->pc = 0;
    return;
  }
  if (addr == kSentinel) {
    if (psx_get_in_exception()) {
      cpu->pc = 0;
      psx_exception_longjmp();
    }
    ++g_sentinel_reach_traps;
    g_sentinel_reach_async = g_async_rfe_resume_pc;
    if (g_sentinel_reach_async) {
      ++g_async_rfe_fire_count;
      cpu->pc = g_sentinel_reach_async;
      return;
    }
    if (phys == 0xE10) {
      cpu->pc = 0;
      return;
    }
  } else {
    if (phys == 0xE10) {
      cpu->pc = 0;
      return;
    }
    if (addr & 3) misaligned_report(cpu, addr, phys);
  }
  if (recover_trampoline(cpu, addr)) return;
  psx_unknown_dispatch_record(addr, phys, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5]);
  if (fail_fast_on()) {
    static char msg[768];
    std::snprintf(msg, sizeof msg,
                  "FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X \xE2\x80\x94 "
                  "see psx_last_run_report.json\n(recompiler discovery gap: if addr is BIOS ROM, seed it \xE2\x80\x94 "
                  "recompiler/seeds/ \xE2\x80\x94 and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log "
                  "instead)\n",
                  addr, phys, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5]);
    psx_crash_trace_dump("fail_fast_unknown_dispatch", nullptr);
    trap_crash(msg);
  }
  g_pc0_reason = 4;
  cpu->pc = 0;
}

void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t found_ra, uint32_t found_sp) {
  if (!t.bail_first_latched) {
    t.bail_first_latched = true;
    t.bail_first = {site_ra, site_sp, found_ra, found_sp, frame_low(), psx_get_in_exception() ? 1 : 0};
  }
  const uint32_t home = ((site_ra * 0x9E3779B1u) ^ (found_ra * 0x9E37u)) & (PSX_BAIL_LEDGER_SLOTS - 1);
  for (uint32_t i = 0; i < PSX_BAIL_LEDGER_PROBES; ++i) {
    BailSlot &s = t.ledger[(home + i) & (PSX_BAIL_LEDGER_SLOTS - 1)];
    if (s.used) {
      if (s.site_ra == site_ra && s.found_ra == found_ra) {
        ++s.count;
        return;
      }
      continue;
    }
    s = {site_ra, found_ra, site_sp, found_sp, 1, frame_low(), 1};
    ++t.bail_unique;
    return;
  }
  ++t.ledger[home].count;
}

void psx_bail_ledger_top(uint32_t *site_ra, uint32_t *found_ra, uint32_t *site_sp, uint32_t *found_sp,
                         uint64_t *count, uint32_t *unique) {
  const BailSlot *best = nullptr;
  for (const BailSlot &s : t.ledger)
    if (s.used && (!best || s.count > best->count)) best = &s;
  if (site_ra) *site_ra = best ? best->site_ra : 0;
  if (found_ra) *found_ra = best ? best->found_ra : 0;
  if (site_sp) *site_sp = best ? best->site_sp : 0;
  if (found_sp) *found_sp = best ? best->found_sp : 0;
  if (count) *count = best ? best->count : 0;
  if (unique) *unique = t.bail_unique;
}

void psx_traps_reset_diagnostics(void) {
  t = TrapState{};
  g_pc0_reason = 0;
  g_ra_tw_latched = 0;
  g_ra_tw_site = g_ra_tw_prev_ra = g_ra_tw_pc = g_ra_tw_frame = g_ra_tw_sp = 0;
  g_ra_tw_in_exc = 0;
  g_sentinel_reach_traps = 0;
  g_sentinel_reach_async = 0;
  g_async_rfe_fire_count = 0;
}

uint32_t psx_ra_tripwire(CPUState *cpu, uint32_t site, uint32_t previous_ra, uint32_t pc) {
  if (!g_ra_tw_latched && cpu->gpr[31] == 1 && site != 1) {
    g_ra_tw_latched = 1;
    g_ra_tw_site = site;
    g_ra_tw_prev_ra = previous_ra;
    g_ra_tw_pc = pc;
    g_ra_tw_frame = frame_low();
    g_ra_tw_in_exc = psx_get_in_exception() ? 1 : 0;
    g_ra_tw_sp = cpu->gpr[29];
    return g_ra_tw_sp;
  }
  return static_cast<uint32_t>(g_ra_tw_latched);
}

uint32_t traps_parity_rw(void *cpu, uint32_t addr) { return static_cast<CPUState *>(cpu)->read_word(addr); }

}  // extern "C"
