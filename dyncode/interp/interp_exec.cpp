// dyncode/interp/interp_exec.cpp — one R3000A instruction at a time on the guest
// CPUState.
//
// Per instruction, in this order: the kernel load-delay commit, the mod
// hooks, the draw-distance clamp, the execution bitmaps, the instruction
// fetch, the widescreen engine's replacement at its sites, the cycle step
// (loads take theirs inside the timed load, as translated code does), the
// instruction, and the kernel load-delay post step. The step masks are those of translated code, so both leave the same
// latency bytes behind.
#include <cstring>

#include "dyncode/interp/interp.h"
#include "dyncode/interp/interp_call_road.h"
#include "dyncode/interp/interp_internal.h"
#include "dyncode/interp/interp_ws.h"
#include "gpu/gpu_widescreen.h"
#include "mods/mod_runtime.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_selectors.h"

extern "C" {
uint32_t g_unsupported_seen = 0;
uint32_t g_unsupported_pc = 0;
uint32_t g_unsupported_insn = 0;
const char *g_unsupported_reason = "";
uint64_t g_dirty_ram_aborts = 0;
}

namespace {

using namespace qv::dyncode;

constexpr uint32_t kExcInterrupt = 0, kExcAdel = 4, kExcAdes = 5;  // Cause.ExcCode
constexpr uint32_t kCop0BadVaddr = 8;
constexpr uint32_t kSrCu0 = 0x10000000u;
constexpr uint32_t kBiosRomLo = 0x1FC00000u, kBiosRomHi = 0x1FC80000u;

// The interpreter's load-delay slot (kernel code only), apart from the cycle
// model's pending load.
DirtyRamLdDelay s_ld{0, 0, 0, 0};

// What a widescreen site replaces of the instruction being executed; taken
// by the step that produces the replaced value.
WsOverride s_ws{kWsNone, 0};

// Until the dispatch road registers its calls, a call is a plain transfer to
// its target.
int transfer_jal(CPUState *cpu, uint32_t, uint32_t target, uint32_t *) {
  cpu->pc = target;
  return 1;
}
int transfer_jalr(CPUState *cpu, uint32_t, uint32_t target, uint32_t, uint32_t *) {
  cpu->pc = target;
  return 1;
}
InterpCallRoad s_calls{transfer_jal, transfer_jalr};

inline uint32_t bit(uint32_t r) { return 1u << r; }
inline uint32_t sx16(uint32_t w) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w))); }

inline void ld_commit(CPUState *cpu) {
  if (s_ld.rt) cpu->gpr[s_ld.rt] = s_ld.value;
  cpu->gpr[0] = 0;
  s_ld.armed = 0;
}

// GTE registers that go through the GTE services rather than the plain words
// of the CPUState (the same choice translated code makes).
// Every register whose write has a rule of its own (16-bit, derived, FIFO,
// read-only, masked) is written through the service.
inline bool gte_data_write_service(uint32_t r) {
  return r == 1 || r == 3 || r == 5 || (r >= 7 && r <= 19) || r >= 28;
}
inline bool gte_ctrl_write_service(uint32_t r) {
  return r == 4 || r == 12 || r == 20 || r == 26 || r == 27 || r == 29 || r == 30 || r == 31;
}
inline bool gte_data_read_service(uint32_t r) { return r == 7 || (r >= 9 && r <= 11) || (r >= 17 && r <= 19); }

inline uint32_t gte_data_read(CPUState *cpu, uint32_t r) {
  return gte_data_read_service(r) ? gte_read_data(cpu, r) : cpu->cop2_data[r];
}
inline void gte_data_write(CPUState *cpu, uint32_t r, uint32_t v) {
  if (gte_data_write_service(r)) gte_write_data(cpu, r, v);
  else cpu->cop2_data[r] = v;
}

// The cycle step. During a shadow replay no cycle is charged; the latency
// bookkeeping runs as usual.
inline void step(CPUState *cpu, uint32_t mask) {
  if (__builtin_expect(!g_ls_replay_active, 1)) {
    psx_cyc_step(cpu, mask);
    return;
  }
  uint8_t *ll = cpu->load_latency;
  const uint8_t li = cpu->latency_index;
  if (ll[li]) ll[li] = static_cast<uint8_t>(ll[li] - 1);
  psx_cyc_clear_mask(cpu, mask);
  const uint8_t p = cpu->pending_load_reg;
  ll[p] = static_cast<uint8_t>(cpu->pending_load_latency);
  cpu->last_load_reg = p;
  if (p != PSX_NO_REG) {
    cpu->latency_index = static_cast<uint8_t>(cpu->latency_index | (p & 31));
    cpu->pending_load_reg = PSX_NO_REG;
  }
}

inline void alu_done(CPUState *cpu, uint32_t word, uint32_t d, uint32_t v, uint32_t x, uint32_t y) {
  if (__builtin_expect(s_ws.kind == kWsResult, 0)) {
    v = s_ws.value;
    s_ws.kind = kWsNone;
  }
  if (!d) return;
  cpu->gpr[d] = v;
  if (g_pgxp_active) psx_pgxp_alu(cpu, word, v, x, y);
}

// Set while exec_delay_slot runs the slot instruction: an exception there
// names the branch as EPC, with Cause.BD.
bool s_in_delay_slot = false;
// Set by an exception the slot instruction raised: its handler has decided
// where execution goes on, so the branch that owns the slot must not take
// over (as in translated code, which leaves for the dispatcher there).
bool s_slot_raised = false;

// An exception of the instruction at pc, entered as the R3000A enters it
// (in a delay slot: EPC the branch, Cause.BD set); the guest's handler runs
// nested and cpu->pc names where it returned to.
int raise_exception(CPUState *cpu, uint32_t pc, uint32_t exc_code, uint32_t coprocessor) {
  const uint32_t in_slot = s_in_delay_slot ? 1u : 0u;
  if (in_slot) s_slot_raised = true;
  const Restore<bool> handler_scope(s_in_delay_slot);
  s_in_delay_slot = false;  // the handler's own instructions are in no slot of ours
  psx_instruction_exception(cpu, pc, exc_code, coprocessor, in_slot);
  return 1;
}

// The GTE's instructions while SR.CU2 is clear: the console's
// coprocessor-unusable exception.
int gte_unusable(CPUState *cpu, uint32_t pc) { return raise_exception(cpu, pc, PSX_EXC_COP_UNUSABLE, 2u); }

int refuse(CPUState *cpu, uint32_t pc, uint32_t word, const char *reason) {
  ++g_dirty_ram_aborts;
  g_unsupported_seen = 1;
  g_unsupported_pc = pc;
  g_unsupported_insn = word;
  g_unsupported_reason = reason;
  cpu->pc = pc;
  return 1;
}

// The address-error exception: BadVaddr names the address.
int address_error(CPUState *cpu, uint32_t pc, uint32_t addr, uint32_t code) {
  cpu->cop0[kCop0BadVaddr] = addr;
  return raise_exception(cpu, pc, code, 0u);
}

inline uint32_t eff_addr(const CPUState *cpu, uint32_t pc, uint32_t word) {
  const uint32_t a = cpu->gpr[(word >> 21) & 31] + sx16(word);
  return g_psx_mod_instruction_hooks ? psx_mod_memory_address(cpu, pc, word, a) : a;
}

// The interrupt service after an MTC0 that leaves an enabled software
// interrupt pending: taken before the next instruction.
// In a delay slot pc + 4 is not where execution goes on: the interrupt is
// taken on the slot instruction, so the handler's return runs the branch
// again.
int mtc0_soft_irq(CPUState *cpu, uint32_t pc) {
  const uint32_t sr = cpu->cop0[PSX_COP0_SR], cause = cpu->cop0[PSX_COP0_CAUSE];
  if (!((sr >> 8) & (cause >> 8) & 3u) || !(sr & 1u)) return 0;
  if (s_in_delay_slot) return raise_exception(cpu, pc, kExcInterrupt, 0u);
  const uint32_t next = pc + 4;
  cpu->pc = next;
  {
    const Restore<uint32_t> safe_scope(g_dirty_safe_resume_pc);
    g_dirty_safe_resume_pc = next;
    if (s_ld.armed) ld_commit(cpu);
    psx_check_interrupts(cpu);
  }
  if (cpu->pc == next || cpu->pc == 0) {
    cpu->pc = 0;
    return 0;
  }
  return 1;
}

// MULT, MULTU, DIV, DIVU: HI and LO, and the unit's busy time.
int exec_muldiv(CPUState *cpu, uint32_t word, uint32_t x, uint32_t y) {
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31;
  switch (word & 0x3F) {
    case 0x18:
    case 0x19: {  // MULT, MULTU
      step(cpu, bit(rs) | bit(rt));
      const bool s = (word & 0x3F) == 0x18;
      const uint64_t p = s ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(x)) *
                                                   static_cast<int64_t>(static_cast<int32_t>(y)))
                           : static_cast<uint64_t>(x) * y;
      cpu->lo = static_cast<uint32_t>(p);
      cpu->hi = static_cast<uint32_t>(p >> 32);
      psx_muldiv_set(cpu, s ? psx_mult_latency_s(x) : psx_mult_latency_u(x));
      if (g_pgxp_active) psx_pgxp_muldiv(cpu, word, cpu->hi, cpu->lo, x, y);
      return 0;
    }
    case 0x1A: {  // DIV: never traps; by zero and 0x80000000 / -1 as the R3000A answers
      step(cpu, bit(rs) | bit(rt));
      if (y == 0) {
        cpu->hi = x;
        cpu->lo = static_cast<int32_t>(x) < 0 ? 1u : 0xFFFFFFFFu;
      } else if (x == 0x80000000u && y == 0xFFFFFFFFu) {
        cpu->lo = 0x80000000u;
        cpu->hi = 0;
      } else {
        cpu->lo = static_cast<uint32_t>(static_cast<int32_t>(x) / static_cast<int32_t>(y));
        cpu->hi = static_cast<uint32_t>(static_cast<int32_t>(x) % static_cast<int32_t>(y));
      }
      psx_muldiv_set(cpu, 37u);
      if (g_pgxp_active) psx_pgxp_muldiv(cpu, word, cpu->hi, cpu->lo, x, y);
      return 0;
    }
    case 0x1B: {  // DIVU
      step(cpu, bit(rs) | bit(rt));
      if (y == 0) {
        cpu->hi = x;
        cpu->lo = 0xFFFFFFFFu;
      } else {
        cpu->lo = x / y;
        cpu->hi = x % y;
      }
      psx_muldiv_set(cpu, 37u);
      if (g_pgxp_active) psx_pgxp_muldiv(cpu, word, cpu->hi, cpu->lo, x, y);
      return 0;
    }
  }
  return 0;
}

// ADD(U), SUB(U), AND, OR, XOR, NOR, SLT, SLTU: no overflow exception.
int exec_alu_reg(CPUState *cpu, uint32_t word, uint32_t x, uint32_t y) {
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
  switch (word & 0x3F) {
    case 0x20:
    case 0x21: step(cpu, bit(rs) | bit(rt) | bit(rd)); alu_done(cpu, word, rd, x + y, x, y); return 0;
    case 0x22:
    case 0x23: step(cpu, bit(rs) | bit(rt) | bit(rd)); alu_done(cpu, word, rd, x - y, x, y); return 0;
    case 0x24: step(cpu, bit(rs) | bit(rt) | bit(rd)); alu_done(cpu, word, rd, x & y, x, y); return 0;
    case 0x25: step(cpu, bit(rs) | bit(rt) | bit(rd)); alu_done(cpu, word, rd, x | y, x, y); return 0;
    case 0x26: step(cpu, bit(rs) | bit(rt) | bit(rd)); alu_done(cpu, word, rd, x ^ y, x, y); return 0;
    case 0x27: step(cpu, bit(rs) | bit(rt) | bit(rd)); alu_done(cpu, word, rd, ~(x | y), x, y); return 0;
    case 0x2A:
      step(cpu, bit(rs) | bit(rt) | bit(rd));
      alu_done(cpu, word, rd, static_cast<int32_t>(x) < static_cast<int32_t>(y) ? 1u : 0u, x, y);
      return 0;
    case 0x2B: step(cpu, bit(rs) | bit(rt) | bit(rd)); alu_done(cpu, word, rd, x < y ? 1u : 0u, x, y); return 0;
  }
  return 0;
}

int exec_special(CPUState *cpu, uint32_t pc, uint32_t word, uint32_t *next_out) {
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
  const uint32_t sa = (word >> 6) & 31;
  const uint32_t x = cpu->gpr[rs], y = cpu->gpr[rt];
  switch (word & 0x3F) {
    case 0x00: step(cpu, bit(rt) | bit(rd)); alu_done(cpu, word, rd, y << sa, y, sa); return 0;
    case 0x02: step(cpu, bit(rt) | bit(rd)); alu_done(cpu, word, rd, y >> sa, y, sa); return 0;
    case 0x03:
      step(cpu, bit(rt) | bit(rd));
      alu_done(cpu, word, rd, static_cast<uint32_t>(static_cast<int32_t>(y) >> sa), y, sa);
      return 0;
    case 0x04: step(cpu, bit(rs) | bit(rt) | bit(rd)); alu_done(cpu, word, rd, y << (x & 31), y, x); return 0;
    case 0x06: step(cpu, bit(rs) | bit(rt) | bit(rd)); alu_done(cpu, word, rd, y >> (x & 31), y, x); return 0;
    case 0x07:
      step(cpu, bit(rs) | bit(rt) | bit(rd));
      alu_done(cpu, word, rd, static_cast<uint32_t>(static_cast<int32_t>(y) >> (x & 31)), y, x);
      return 0;
    case 0x08: {  // JR
      step(cpu, bit(rs));
      if (x & 3) return address_error(cpu, pc, x, kExcAdel);
      if (!exec_delay_slot(cpu, pc + 4)) cpu->pc = x;
      return 1;
    }
    case 0x09: {  // JALR
      step(cpu, bit(rs) | bit(rd));
      if (x & 3) return address_error(cpu, pc, x, kExcAdel);
      if (rd) cpu->gpr[rd] = pc + 8;
      if (exec_delay_slot(cpu, pc + 4)) return 1;
      return s_calls.jalr(cpu, pc, x, rd, next_out);
    }
    case 0x0C: {  // SYSCALL
      step(cpu, 0);
      cpu->pc = pc;
      // Critical sections and a thread change that goes on in place return 0:
      // execution continues after the SYSCALL, as in translated code.
      if (psx_syscall(cpu) != 0) return 1;
      cpu->pc = 0;
      return 0;
    }
    case 0x0D:  // BREAK
      step(cpu, 0);
      psx_break(cpu, (word >> 6) & 0xFFFFFu, pc);
      return 1;
    case 0x10:
    case 0x12: {  // MFHI, MFLO
      step(cpu, bit(rd));
      const uint32_t v = (word & 0x3F) == 0x10 ? cpu->hi : cpu->lo;
      if (rd) cpu->gpr[rd] = v;
      psx_muldiv_stall(cpu);
      if (rd && g_pgxp_active) psx_pgxp_alu(cpu, word, v, v, 0u);
      return 0;
    }
    case 0x11:
    case 0x13:  // MTHI, MTLO
      step(cpu, bit(rs));
      ((word & 0x3F) == 0x11 ? cpu->hi : cpu->lo) = x;
      if (g_pgxp_active) psx_pgxp_alu(cpu, word, x, x, 0u);
      return 0;
    case 0x18: case 0x19: case 0x1A: case 0x1B: return exec_muldiv(cpu, word, x, y);
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x2A: case 0x2B:
      return exec_alu_reg(cpu, word, x, y);
    default:
      // Functions outside MIPS I do nothing on this processor.
      step(cpu, 0);
      return 0;
  }
}

// Conditional branches: the condition is taken before the delay slot runs.
int branch(CPUState *cpu, uint32_t pc, uint32_t word, bool taken) {
  if (__builtin_expect(s_ws.kind == kWsBranch, 0)) {
    taken = s_ws.value != 0;
    s_ws.kind = kWsNone;
  }
  if (!exec_delay_slot(cpu, pc + 4)) cpu->pc = taken ? pc + 4 + (sx16(word) << 2) : pc + 8;
  return 1;
}

int exec_cop0(CPUState *cpu, uint32_t pc, uint32_t word) {
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
  switch (rs) {
    case 0x00:
    case 0x02: {  // MFC0, CFC0
      step(cpu, bit(rt));
      if (rt) {
        cpu->gpr[rt] = cpu->cop0[rd];
        if (g_pgxp_active) psx_pgxp_alu(cpu, word, cpu->gpr[rt], cpu->gpr[rt], 0u);
      }
      // A pending load of latency 0; the index stays for the next step to OR rt into.
      cpu->pending_load_reg = static_cast<uint8_t>(rt);
      cpu->pending_load_latency = 0;
      return 0;
    }
    case 0x04:
    case 0x06: {  // MTC0, CTC0
      step(cpu, bit(rt));
      const uint32_t v = cpu->gpr[rt];
      if (rd == PSX_COP0_CAUSE) cpu->cop0[rd] = (cpu->cop0[rd] & ~0x300u) | (v & 0x300u);
      else cpu->cop0[rd] = v;
      if (rd == PSX_COP0_SR || rd == PSX_COP0_CAUSE) {
        g_psx_attention = 1;  // a software interrupt for the block ends' check
        return mtc0_soft_irq(cpu, pc);
      }
      return 0;
    }
    default:
      if (rs < 0x10) return refuse(cpu, pc, word, "COP0 op");
      step(cpu, 0);
      if (rs == 0x10 && (word & 0x3F) == 0x10) {  // RFE
        const uint32_t sr = cpu->cop0[PSX_COP0_SR];
        cpu->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
        (void)psx_rfe_mark_escape();
      }
      // Any other COP0 command (bit 25 set) does nothing on the console.
      return 0;
  }
}

int exec_cop2(CPUState *cpu, uint32_t pc, uint32_t word) {
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
  if (!(cpu->cop0[PSX_COP0_SR] & PSX_SR_CU2)) {
    step(cpu, 0);
    return gte_unusable(cpu, pc);
  }
  if (word & (1u << 25)) {
    step(cpu, 0);
    gte_execute(cpu, word & 0x1FFFFFFu);
    return 0;
  }
  switch (rs) {
    case 0x00: {  // MFC2
      step(cpu, bit(rt));
      psx_gte_read(cpu, rt);
      const uint32_t v = gte_data_read(cpu, rd);
      if (rt) cpu->gpr[rt] = v;
      if (g_pgxp_active) psx_pgxp_cop2(cpu, word, v, 0u);
      return 0;
    }
    case 0x02:  // CFC2
      step(cpu, bit(rt));
      psx_gte_read(cpu, rt);
      if (rt) {
        cpu->gpr[rt] = cpu->cop2_ctrl[rd];
        if (g_pgxp_active) psx_pgxp_cop2(cpu, word, cpu->gpr[rt], 0u);
      }
      return 0;
    case 0x04: {  // MTC2
      step(cpu, bit(rt));
      psx_gte_stall(cpu);
      const uint32_t v = cpu->gpr[rt];
      gte_data_write(cpu, rd, v);
      if (g_pgxp_active) psx_pgxp_cop2(cpu, word, v, 0u);
      return 0;
    }
    case 0x06:  // CTC2
      step(cpu, bit(rt));
      psx_gte_stall(cpu);
      if (gte_ctrl_write_service(rd)) gte_write_ctrl(cpu, rd, cpu->gpr[rt]);
      else cpu->cop2_ctrl[rd] = cpu->gpr[rt];
      if (g_pgxp_active) psx_pgxp_cop2(cpu, word, cpu->gpr[rt], 0u);
      return 0;
    default:
      return refuse(cpu, pc, word, "COP2 op");
  }
}

// Loads (primary opcodes 0x20..0x26). No separate step: the timed load
// charges its issue cycle itself, as in translated code.
int exec_load(CPUState *cpu, uint32_t pc, uint32_t word) {
  const uint32_t op = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31;
  const uint32_t mask = bit(rs);
  const uint32_t addr = eff_addr(cpu, pc, word);
  uint32_t v;
  switch (op) {
    case 0x20:
      v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(psx_cyc_load_byte(cpu, addr, rt, mask))));
      break;
    case 0x24: v = psx_cyc_load_byte(cpu, addr, rt, mask); break;
    case 0x21:
      if (addr & 1) return address_error(cpu, pc, addr, kExcAdel);
      v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(psx_cyc_load_half(cpu, addr, rt, mask))));
      break;
    case 0x25:
      if (addr & 1) return address_error(cpu, pc, addr, kExcAdel);
      v = psx_cyc_load_half(cpu, addr, rt, mask);
      break;
    case 0x23:
      if (addr & 3) return address_error(cpu, pc, addr, kExcAdel);
      v = psx_cyc_load_word(cpu, addr, rt, mask);
      break;
    case 0x22: v = psx_lwl(cpu, addr, cpu->gpr[rt], rt, mask); break;
    default: v = psx_lwr(cpu, addr, cpu->gpr[rt], rt, mask); break;  // 0x26
  }
  if (__builtin_expect(s_ws.kind == kWsLoad, 0)) {
    s_ws.kind = kWsNone;
    v = interp_ws_load(pc, word, v);
  }
  if (rt) cpu->gpr[rt] = v;
  if (g_pgxp_active) psx_pgxp_load(cpu, word, addr, v);
  return 0;
}

int exec_store(CPUState *cpu, uint32_t pc, uint32_t word) {
  const uint32_t op = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31;
  step(cpu, bit(rs) | bit(rt));
  const uint32_t addr = eff_addr(cpu, pc, word);
  uint32_t v = cpu->gpr[rt];
  if (__builtin_expect(s_ws.kind == kWsStore, 0)) {
    v = s_ws.value;
    s_ws.kind = kWsNone;
  }
  switch (op) {
    case 0x28:
      v &= 0xFFu;
      g_debug_last_store_pc = pc;
      cpu->write_byte(addr, v);
      break;
    case 0x29:
      if (addr & 1) return address_error(cpu, pc, addr, kExcAdes);
      v &= 0xFFFFu;
      g_debug_last_store_pc = pc;
      cpu->write_half(addr, v);
      break;
    case 0x2B:
      if (addr & 3) return address_error(cpu, pc, addr, kExcAdes);
      g_debug_last_store_pc = pc;
      cpu->write_word(addr, v);
      break;
    case 0x2A: g_debug_last_store_pc = pc; psx_swl(cpu, addr, v); break;
    default: g_debug_last_store_pc = pc; psx_swr(cpu, addr, v); break;  // 0x2E
  }
  if (g_pgxp_active) psx_pgxp_store(cpu, word, addr, v);
  return 0;
}

// BLTZ, BGEZ and their linking forms.
int exec_regimm(CPUState *cpu, uint32_t pc, uint32_t word) {
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31;
  const uint32_t x = cpu->gpr[rs];
  bool taken;
  switch (rt) {
    case 0x00: case 0x10: taken = static_cast<int32_t>(x) < 0; break;
    case 0x01: case 0x11: taken = static_cast<int32_t>(x) >= 0; break;
    default: return refuse(cpu, pc, word, "REGIMM rt");
  }
  const bool link = rt & 0x10;
  step(cpu, bit(rs) | (link ? bit(31) : 0u));
  if (link) cpu->gpr[31] = pc + 8;
  return branch(cpu, pc, word, taken);
}

int exec_jump(CPUState *cpu, uint32_t pc, uint32_t word, uint32_t *next_out) {
  const uint32_t op = word >> 26;
  const uint32_t target = ((pc + 4) & 0xF0000000u) | ((word & 0x3FFFFFFu) << 2);
  if (op == 0x02) {
    step(cpu, 0);
    if (!exec_delay_slot(cpu, pc + 4)) cpu->pc = target;
    return 1;
  }
  step(cpu, bit(31));
  cpu->gpr[31] = pc + 8;
  if (exec_delay_slot(cpu, pc + 4)) return 1;
  return s_calls.jal(cpu, pc, target, next_out);
}

// ADDI(U), SLTI(U), ANDI, ORI, XORI, LUI.
int exec_alu_imm(CPUState *cpu, uint32_t word) {
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31;
  const uint32_t x = cpu->gpr[rs];
  switch (word >> 26) {
    case 0x08:
    case 0x09: {  // ADDI, ADDIU: no overflow exception
      const uint32_t y = sx16(word);
      step(cpu, bit(rs) | bit(rt));
      alu_done(cpu, word, rt, x + y, x, y);
      return 0;
    }
    case 0x0A: {
      const uint32_t y = sx16(word);
      step(cpu, bit(rs) | bit(rt));
      alu_done(cpu, word, rt, static_cast<int32_t>(x) < static_cast<int32_t>(y) ? 1u : 0u, x, y);
      return 0;
    }
    case 0x0B: {
      const uint32_t y = sx16(word);
      step(cpu, bit(rs) | bit(rt));
      alu_done(cpu, word, rt, x < y ? 1u : 0u, x, y);
      return 0;
    }
    case 0x0C: step(cpu, bit(rs) | bit(rt)); alu_done(cpu, word, rt, x & (word & 0xFFFFu), x, sx16(word)); return 0;
    case 0x0D: step(cpu, bit(rs) | bit(rt)); alu_done(cpu, word, rt, x | (word & 0xFFFFu), x, sx16(word)); return 0;
    case 0x0E: step(cpu, bit(rs) | bit(rt)); alu_done(cpu, word, rt, x ^ (word & 0xFFFFu), x, sx16(word)); return 0;
    case 0x0F: step(cpu, bit(rt)); alu_done(cpu, word, rt, word << 16, 0u, sx16(word)); return 0;
  }
  return 0;
}

// LWC2 and SWC2: a GTE data register from or to memory.
int exec_cop2_transfer(CPUState *cpu, uint32_t pc, uint32_t word) {
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31;
  switch (word >> 26) {
    case 0x32: {  // LWC2
      step(cpu, bit(rs));
      if (!(cpu->cop0[PSX_COP0_SR] & PSX_SR_CU2)) return gte_unusable(cpu, pc);
      psx_gte_stall(cpu);
      const uint32_t addr = eff_addr(cpu, pc, word);
      const uint32_t v = psx_cyc_lwc2_read(cpu, addr);
      gte_data_write(cpu, rt, v);
      if (g_pgxp_active) psx_pgxp_cop2(cpu, word, v, addr);
      return 0;
    }
    case 0x3A: {  // SWC2
      step(cpu, bit(rs));
      if (!(cpu->cop0[PSX_COP0_SR] & PSX_SR_CU2)) return gte_unusable(cpu, pc);
      psx_gte_stall(cpu);
      const uint32_t addr = eff_addr(cpu, pc, word);
      const uint32_t v = gte_data_read(cpu, rt);
      g_debug_last_store_pc = pc;
      cpu->write_word(addr, v);
      gte_precision_store_word(addr, rt);
      if (g_pgxp_active) psx_pgxp_cop2(cpu, word, v, addr);
      return 0;
    }
  }
  return 0;
}

int exec_body(CPUState *cpu, uint32_t pc, uint32_t word, uint32_t *next_out) {
  const uint32_t op = word >> 26;
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31;
  const uint32_t x = cpu->gpr[rs];
  switch (op) {
    case 0x00: return exec_special(cpu, pc, word, next_out);
    case 0x01: return exec_regimm(cpu, pc, word);
    case 0x02: case 0x03: return exec_jump(cpu, pc, word, next_out);
    case 0x04: step(cpu, bit(rs) | bit(rt)); return branch(cpu, pc, word, x == cpu->gpr[rt]);
    case 0x05: step(cpu, bit(rs) | bit(rt)); return branch(cpu, pc, word, x != cpu->gpr[rt]);
    case 0x06: step(cpu, bit(rs)); return branch(cpu, pc, word, static_cast<int32_t>(x) <= 0);
    case 0x07: step(cpu, bit(rs)); return branch(cpu, pc, word, static_cast<int32_t>(x) > 0);
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
      return exec_alu_imm(cpu, word);
    case 0x10: return exec_cop0(cpu, pc, word);
    case 0x12: return exec_cop2(cpu, pc, word);
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
      return exec_load(cpu, pc, word);
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2E:
      return exec_store(cpu, pc, word);
    case 0x30:
    case 0x38:  // LWC0, SWC0: nothing answers; without SR.CU0 the console refuses them
      step(cpu, bit(rs));
      if (!(cpu->cop0[PSX_COP0_SR] & kSrCu0)) return raise_exception(cpu, pc, PSX_EXC_COP_UNUSABLE, 0u);
      return 0;
    case 0x32: case 0x3A: return exec_cop2_transfer(cpu, pc, word);
    default:
      return refuse(cpu, pc, word, "primary opcode");
  }
}

inline bool is_transfer(uint32_t word) {
  const uint32_t op = word >> 26;
  if (op >= 1 && op <= 7) return true;
  return op == 0 && ((word & 0x3F) == 0x08 || (word & 0x3F) == 0x09);
}

}  // namespace

namespace qv::dyncode {

void interp_register_call_road(const InterpCallRoad &road) { s_calls = road; }

bool looks_decodable(uint32_t w) {
  const uint32_t op = w >> 26;
  if (op == 0) {
    const uint32_t f = w & 0x3F;
    return f == 0x00 || (f >= 0x02 && f <= 0x04) || (f >= 0x06 && f <= 0x09) || f == 0x0C || f == 0x0D ||
           (f >= 0x10 && f <= 0x13) || (f >= 0x18 && f <= 0x1B) || (f >= 0x20 && f <= 0x27) || f == 0x2A ||
           f == 0x2B;
  }
  if (op == 1) {
    const uint32_t rt = (w >> 16) & 31;
    return rt == 0 || rt == 1 || rt == 16 || rt == 17;
  }
  return (op >= 0x02 && op <= 0x10) || op == 0x12 || (op >= 0x20 && op <= 0x26) || (op >= 0x28 && op <= 0x2B) ||
         op == 0x2E || op == 0x30 || op == 0x32 || op == 0x38 || op == 0x3A;
}

}  // namespace qv::dyncode

extern "C" {

uint32_t fetch_word(uint32_t addr) {
  const uint32_t i = ram_index(addr, g_psx_ram_mask);
  if (!(i & 0x1F800000u)) {
    uint32_t w;
    std::memcpy(&w, g_psx_ram + i, 4);
    return w;
  }
  return psx_peek_word_untraced(addr);
}

int exec_one_fetched(CPUState *cpu, uint32_t pc, uint32_t word, uint32_t *next_out) {
  *next_out = pc + 4;
  // 1. The kernel load-delay slot.
  if (s_ld.armed) {
    if (s_ld.age) {
      ld_commit(cpu);
    } else {
      const uint32_t op = word >> 26;
      // LWL/LWR merge with the loaded value even in the delay slot.
      if ((op == 0x22 || op == 0x26) && ((word >> 16) & 31) == s_ld.rt) ld_commit(cpu);
      else s_ld.age = 1;
    }
  }
  // 2. Mod hooks and immediate variants.
  if (__builtin_expect(g_psx_mod_instruction_hooks != 0, 0)) psx_mod_instruction(cpu, pc, word);
  if (__builtin_expect(g_psx_mod_immediate_live, 0)) word = psx_mod_immediate_patch(pc, word);
  // 3. Only kernel code (BIOS ROM, first 64 KiB of RAM) keeps the load delay.
  const uint32_t op = word >> 26;
  const uint32_t phys = pc & kPhysMask;
  const uint32_t rt = (word >> 16) & 31;
  const bool delayed_load = op >= 0x20 && op <= 0x26 && rt != 0 &&
                            ((phys - kBiosRomLo) < (kBiosRomHi - kBiosRomLo) || (pc & 0x1FFF0000u) == 0);
  const uint32_t old_rt = cpu->gpr[rt];
  // 4. Draw-distance clamp (game text only).
  if (__builtin_expect(g_psx_draw_distance_clamp_live, 0) && psx_game_address_in_text(pc)) {
    if (const PsxDrawDistanceClampSite *s = psx_draw_distance_clamp_find(pc, word)) {
      if (s->reg && s->reg < 32 && static_cast<int32_t>(cpu->gpr[s->reg]) > s->max)
        cpu->gpr[s->reg] = static_cast<uint32_t>(s->max);
    }
  }
  // 5. Execution bitmaps.
  if (!(pc & 3) && phys < g_psx_ram_size) {
    dirty_ram_note_executed(phys);
  }
  // 6./7. Instruction fetch timing (not during a shadow replay).
  if (__builtin_expect(!g_ls_replay_active, 1)) psx_icache_fetch(cpu, pc);
  // 8.-10. Step and execute; at a widescreen site with the engine's result
  // (a backdrop bound first: its substituted value leaves the other sites
  // untried).
  if (__builtin_expect(s_ws_sites.live != 0, 0) && !interp_ws_backdrop(cpu, pc, word, &s_ws) &&
      !interp_ws_site(cpu, pc, word, &s_ws))
    s_ws.kind = kWsNone;
  const int r = exec_body(cpu, pc, word, next_out);
  s_ws.kind = kWsNone;
  // 11. A kernel load's value waits for the next instruction.
  if (delayed_load && cpu->gpr[rt] != old_rt) {
    if (s_ld.armed && s_ld.rt != rt) ld_commit(cpu);
    s_ld.value = cpu->gpr[rt];
    s_ld.rt = rt;
    cpu->gpr[rt] = old_rt;
    s_ld.age = 0;
    s_ld.armed = 1;
  }
  cpu->gpr[0] = 0;
  return r;
}

int exec_delay_slot(CPUState *cpu, uint32_t addr) {
  const uint32_t w = fetch_word(addr);
  if (is_transfer(w)) {
    refuse(cpu, addr, w, "control-transfer in delay slot");
    return 0;
  }
  uint32_t ignored;
  const uint32_t pc_before = cpu->pc;
  bool raised;
  {
    const Restore<bool> slot_scope(s_in_delay_slot);
    const Restore<bool> raised_scope(s_slot_raised);
    s_in_delay_slot = true;
    s_slot_raised = false;
    (void)exec_one_fetched(cpu, addr, w, &ignored);
    raised = s_slot_raised;
  }
  ++g_dirty_ram_insns_run;
  if (raised) return 1;
  cpu->pc = pc_before;
  return 0;
}

uint32_t dirty_ram_ld_delay_flush(uint32_t *regs) {
  if (!s_ld.armed) return 0;
  const uint32_t rt = s_ld.rt;
  if (rt) regs[rt] = s_ld.value;
  regs[0] = 0;
  s_ld.armed = 0;
  return rt;
}

void dirty_ram_ld_delay_discard(void) { s_ld.armed = 0; }

void dirty_ram_ld_delay_save(DirtyRamLdDelay *out) {
  if (out) *out = s_ld;
}

void dirty_ram_ld_delay_restore(const DirtyRamLdDelay *in) {
  if (in) s_ld = *in;
}

// Committed by the dispatcher's exits and before its interrupt services.
void dirty_ram_ld_delay_commit(CPUState *cpu) {
  if (s_ld.armed) ld_commit(cpu);
}

int dirty_ram_ld_delay_pending(void) { return s_ld.armed ? 1 : 0; }

}  // extern "C"
