// tests/dyncode/differential.h — runs one guest function translated and
// interpreted from the same registers, memory and instruction-cache state and
// compares everything observable: registers, HI/LO, COP0 and GTE registers,
// the latency bytes and the rest of the cycle model, the cycles charged, main
// RAM and the scratchpad.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/interp/interp.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_memory.h"
#include "tests/tools/guest_runner.h"

namespace qv::dyncode_test {


using qv::testing::GuestMachine;
using qv::testing::kReturnSentinel;
using U = uint32_t;

constexpr U kBuf = 0x80100000u;
constexpr U kScratch = 0x1F800000u;

inline std::string hex(U v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

struct Observed {
  CPUState cpu;
  uint64_t cycles = 0;
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x200000);
  std::vector<uint8_t> scratch = std::vector<uint8_t>(PSX_SCRATCHPAD_BYTES);
  std::string error;
};

// Runs fn from the given start state, translated or interpreted.
class Differential {
 public:
  Differential(const PsxGameDispatchLayout *layout, const char *exe, const char *elf) : m(layout, exe, elf) {
    // The program's pages hold code that the interpreter may enter inline.
    dirty_ram_mark_executable_range(0x10000, 0x80000);
    ram0 = m.ram();
  }

  GuestMachine m;
  std::vector<uint8_t> ram0;  // the RAM every run starts from

  // Runs fn into o (whose buffers are reused from run to run).
  void run(U fn, const CPUState &start, bool interpreted, Observed &o) {
    std::memcpy(memory_get_ram_ptr(), ram0.data(), ram0.size());
    std::memcpy(memory_get_scratchpad_ptr(), scratch0.data(), scratch0.size());
    psx_icache_reset();
    m.cpu = start;
    memory_install_callbacks(&m.cpu);
    psx_cycles_fold_pending();
    const uint64_t c0 = psx_get_cycle_count();
    o.error.clear();
    if (!interpreted) {
      if (!m.call(fn, start.gpr[4], start.gpr[5], start.gpr[6], start.gpr[7])) o.error = m.error();
    } else {
      m.cpu.gpr[31] = kReturnSentinel;
      o.error = interpret(fn);
    }
    psx_cycles_fold_pending();
    o.cycles = psx_get_cycle_count() - c0;
    o.cpu = m.cpu;
    // Ready cycles are absolute: keep them relative to the start.
    o.cpu.hilo_ready_cycle = o.cpu.hilo_ready_cycle > c0 ? o.cpu.hilo_ready_cycle - c0 : 0;
    o.cpu.gte_ready_cycle = o.cpu.gte_ready_cycle > c0 ? o.cpu.gte_ready_cycle - c0 : 0;
    std::memcpy(o.ram.data(), memory_get_ram_ptr(), o.ram.size());
    std::memcpy(o.scratch.data(), memory_get_scratchpad_ptr(), o.scratch.size());
  }

  std::vector<uint8_t> scratch0 = std::vector<uint8_t>(PSX_SCRATCHPAD_BYTES, 0);

 private:
  // The interpreter alone, one instruction after another, as the dirty-RAM
  // dispatch runs it (batched charges, a block end after every transfer).
  std::string interpret(U pc) {
    ++g_psx_cyc_bb_defer;
    std::string err;
    for (uint64_t n = 0; pc != kReturnSentinel; ++n) {
      if (n > 10'000'000) {
        err = "the interpreted run did not end";
        break;
      }
      U next;
      g_unsupported_seen = 0;
      const int r = exec_one_fetched(&m.cpu, pc, fetch_word(pc), &next);
      if (g_unsupported_seen) {
        err = std::string("refused at ") + hex(g_unsupported_pc) + ": " + g_unsupported_reason;
        break;
      }
      if (r) {
        psx_cyc_batch_flush();
        pc = m.cpu.pc;
        m.cpu.pc = 0;
      } else {
        pc = next;
      }
    }
    psx_cyc_batch_flush();
    --g_psx_cyc_bb_defer;
    dirty_ram_ld_delay_commit(&m.cpu);
    return err;
  }
};

// The first difference between two runs, or "".
inline std::string compare(const Observed &t, const Observed &i) {
  if (!t.error.empty() || !i.error.empty()) return "translated: '" + t.error + "' interpreted: '" + i.error + "'";
  for (int r = 0; r < 32; ++r)
    if (t.cpu.gpr[r] != i.cpu.gpr[r])
      return "r" + std::to_string(r) + " " + hex(t.cpu.gpr[r]) + " vs " + hex(i.cpu.gpr[r]);
  if (t.cpu.hi != i.cpu.hi || t.cpu.lo != i.cpu.lo) return "hi/lo " + hex(t.cpu.hi) + ":" + hex(t.cpu.lo) + " vs " +
                                                          hex(i.cpu.hi) + ":" + hex(i.cpu.lo);
  for (int r = 0; r < 32; ++r) {
    if (t.cpu.cop0[r] != i.cpu.cop0[r]) return "cop0 " + std::to_string(r);
    if (t.cpu.cop2_data[r] != i.cpu.cop2_data[r])
      return "GTE data " + std::to_string(r) + " " + hex(t.cpu.cop2_data[r]) + " vs " + hex(i.cpu.cop2_data[r]);
    if (t.cpu.cop2_ctrl[r] != i.cpu.cop2_ctrl[r]) return "GTE control " + std::to_string(r);
  }
  if (t.cycles != i.cycles)
    return "cycles " + std::to_string(t.cycles) + " vs " + std::to_string(i.cycles);
  for (int r = 0; r < 33; ++r)
    if (t.cpu.load_latency[r] != i.cpu.load_latency[r])
      return "latency byte " + std::to_string(r) + ": " + std::to_string(t.cpu.load_latency[r]) + " vs " +
             std::to_string(i.cpu.load_latency[r]);
  if (t.cpu.latency_index != i.cpu.latency_index || t.cpu.last_load_reg != i.cpu.last_load_reg ||
      t.cpu.pending_load_reg != i.cpu.pending_load_reg || t.cpu.pending_load_latency != i.cpu.pending_load_latency)
    return "load retirement state";
  if (t.cpu.hilo_ready_cycle != i.cpu.hilo_ready_cycle) return "HI/LO ready cycle";
  if (t.cpu.gte_ready_cycle != i.cpu.gte_ready_cycle) return "GTE ready cycle";
  if (t.ram != i.ram)
    for (size_t a = 0; a < t.ram.size(); ++a)
      if (t.ram[a] != i.ram[a]) return "RAM at " + hex(static_cast<U>(a));
  if (t.scratch != i.scratch)
    for (size_t a = 0; a < t.scratch.size(); ++a)
      if (t.scratch[a] != i.scratch[a]) return "scratchpad at " + hex(static_cast<U>(a));
  return "";
}

inline CPUState base_state() {
  CPUState c{};
  c.pending_load_reg = PSX_NO_REG;
  c.last_load_reg = PSX_NO_REG;
  c.gpr[29] = qv::testing::kStackTop;
  c.cop0[PSX_COP0_SR] = PSX_SR_CU2;  // the GTE on, as programs that use it have it
  return c;
}


}  // namespace qv::dyncode_test
