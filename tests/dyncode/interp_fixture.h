// tests/dyncode/interp_fixture.h — the execution core booted with an empty
// BIOS and no game, RAM to put guest words into, and a way to run the
// interpreter or the dirty-RAM dispatch on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_memory.h"

namespace qv::dyncode_test {

// MIPS encodings used by the tests.
constexpr uint32_t rtype(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t funct, uint32_t sa = 0) {
  return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
}
constexpr uint32_t itype(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
  return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFFu);
}
constexpr uint32_t jtype(uint32_t op, uint32_t target) { return (op << 26) | ((target >> 2) & 0x3FFFFFFu); }
constexpr uint32_t kNop = 0;
inline uint32_t addiu(uint32_t rt, uint32_t rs, int imm) { return itype(9, rs, rt, static_cast<uint32_t>(imm)); }
inline uint32_t lw(uint32_t rt, uint32_t base, int off) { return itype(0x23, base, rt, static_cast<uint32_t>(off)); }
inline uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return rtype(rs, rt, rd, 0x21); }

class InterpTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CPUState cpu{};
  void put(uint32_t addr, std::initializer_list<uint32_t> words);
  uint32_t word(uint32_t addr) const;
  // exec_one_fetched at pc; returns its result, next address in *next.
  int step(uint32_t pc, uint32_t *next);
  // Interprets from pc until pc reaches stop (or n instructions).
  void run_until(uint32_t pc, uint32_t stop, int n = 1000);
  static void set_env(const char *name, const char *value);  // null unsets; forgets cached switches
  // Routes psx_dispatch to the runtime's dispatcher (no BIOS backend is
  // active otherwise), so that guest exception handlers in RAM run.
  static void use_dispatcher();
  // A kernel interrupt handler of the guest's own behind the RAM vector: it
  // acknowledges every I_STAT line, stores the EPC it was entered with at
  // kHandlerEpc and returns there by RFE.
  static constexpr uint32_t kHandlerEpc = 0x80000210u;
  void install_interrupt_handler();
};

}  // namespace qv::dyncode_test
