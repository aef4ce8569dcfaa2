// dyncode/interp/interp_logs.cpp — the interpreter's newest instruction, flow and
// block-entry records (see interp_logs.h).
#include "dyncode/interp/interp_logs.h"

#include "dyncode/interp/interp.h"
#include "runtime/include/psx_host.h"

// Keeps one overwritten record per log, so a reader sees just the latest instruction, transfer or
// block entry. Each logging call takes its sequence number from a counter, copies registers out of
// the CPU state and stamps the host frame. The counters run on independently, so they tell how
// many records were made but not how entries of different logs interleave.
DirtyRamInsnLog g_dirty_ram_insn_log = {};
DirtyRamFlowLog g_dirty_ram_flow_log = {};
DirtyRamBlockLog g_dirty_ram_block_log = {};
uint64_t g_dirty_ram_insn_log_seq = 0, g_dirty_ram_flow_log_seq = 0, g_dirty_ram_block_log_seq = 0;
// The gate test is an unsigned subtraction: with lo 0x80010000 and hi 0x80010010, pc 0x8001000C
// gives 0xC < 0x10 and passes, while 0x8000FFFC wraps to 0xFFFFFFFC and fails. Equal bounds give
// width 0, which no pc passes.
uint32_t g_insn_gate_lo = 0, g_insn_gate_hi = 0;
uint32_t g_insn_log_frozen = 0;

namespace {

enum Reg : uint32_t { kAt = 1, kV0 = 2, kV1 = 3, kA0 = 4, kT0 = 8, kS0 = 16, kK0 = 26, kK1 = 27, kSp = 29, kRa = 31 };
// The BIOS keeps the address of its process control block here; the
// block's first word points at the thread control block now running.
constexpr uint32_t kBiosProcessBlock = 0x00000108u;

}  // namespace

extern "C" {

// Tests neither gate nor freeze; callers wanting them ask dirty_ram_insn_gated first.
void dirty_ram_log_insn(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t before_s0, uint32_t next_pc,
                        int transferred) {
  const uint32_t *r = cpu->gpr;
  DirtyRamInsnLog &e = g_dirty_ram_insn_log;
  e.seq = g_dirty_ram_insn_log_seq++;
  e.pc = pc;
  e.insn = insn;
  e.next_pc = next_pc;
  // On a transfer cpu->pc must already hold the destination.
  e.target = transferred ? cpu->pc : next_pc;
  e.before_s0 = before_s0;
  e.after_s0 = r[kS0];
  e.sp = r[kSp];
  e.ra = r[kRa];
  e.v0 = r[kV0];
  e.v1 = r[kV1];
  e.a0 = r[kA0];
  e.a1 = r[kA0 + 1];
  e.a2 = r[kA0 + 2];
  e.a3 = r[kA0 + 3];
  e.t0 = r[kT0];
  e.t1 = r[kT0 + 1];
  e.t2 = r[kT0 + 2];
  e.at = r[kAt];
  e.k0 = r[kK0];
  e.k1 = r[kK1];
  // Two loads reach the thread block; a zero process block pointer skips the second and records 0.
  const uint32_t block = fetch_word(kBiosProcessBlock);
  e.current_tcb = block ? fetch_word(block) : 0;
  // The game's own task words are not known to this build.
  e.task_ptr = e.task_mode = e.task_submode = 0;
  e.frame = psx_host_frame32();
  e.transferred = transferred ? 1u : 0u;
  // The entry is reused, so a marker's kind must be overwritten.
  e.kind = 0;
}

void dirty_ram_log_flow(const CPUState *cpu, uint32_t pc, uint32_t target) {
  const uint32_t *r = cpu->gpr;
  DirtyRamFlowLog &e = g_dirty_ram_flow_log;
  e.seq = g_dirty_ram_flow_log_seq++;
  e.pc = pc;
  e.target = target;
  e.ra = r[kRa];
  e.a0 = r[kA0];
  e.a1 = r[kA0 + 1];
  e.a2 = r[kA0 + 2];
  e.a3 = r[kA0 + 3];
  e.sp = r[kSp];
  e.frame = psx_host_frame32();
}

void dirty_ram_log_block(const CPUState *cpu, uint32_t target) {
  const uint32_t *r = cpu->gpr;
  DirtyRamBlockLog &e = g_dirty_ram_block_log;
  e.seq = g_dirty_ram_block_log_seq++;
  e.target = target;
  e.ra = r[kRa];
  e.a0 = r[kA0];
  e.a1 = r[kA0 + 1];
  e.a2 = r[kA0 + 2];
  e.a3 = r[kA0 + 3];
  e.sp = r[kSp];
  e.t0 = r[kT0];
  e.t1 = r[kT0 + 1];
  e.t2 = r[kT0 + 2];
  e.frame = psx_host_frame32();
}

void dirty_ram_logs_reset(void) {
  g_dirty_ram_insn_log = DirtyRamInsnLog{};
  g_dirty_ram_flow_log = DirtyRamFlowLog{};
  g_dirty_ram_block_log = DirtyRamBlockLog{};
  // The next record of each log is numbered 0 again; g_insn_log_frozen keeps its value.
  g_dirty_ram_insn_log_seq = g_dirty_ram_flow_log_seq = g_dirty_ram_block_log_seq = 0;
  g_insn_gate_lo = g_insn_gate_hi = 0;
}

}  // extern "C"
