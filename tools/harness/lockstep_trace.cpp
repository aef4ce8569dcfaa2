// tools/harness/lockstep_trace.cpp — see lockstep_trace.h.
#include "tools/harness/lockstep_trace.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "tools/harness/lockstep_hash.h"

namespace qv::harness {

namespace {

// Collects hashes of machine state as fixed-size records in memory and writes them to the trace
// file in blocks. lockstep_trace_open installs observe as the runtime's hook; observe and the
// exported block function both hash the CPUState given at open and append through record. A null
// file means no trace, so the hooks test it first. Records still buffered reach the file only
// through lockstep_trace_close.
struct Record {
  uint32_t kind;
  uint32_t addr;
  uint64_t hash;
};
// Records are written as raw memory, so padding would put indeterminate bytes into files compared
// for equality; 4 + 4 + 8 leaves none.
static_assert(sizeof(Record) == 16);

constexpr size_t kBufferRecords = 1 << 16;

struct Trace {
  std::FILE *file = nullptr;
  CPUState *cpu = nullptr;
  std::vector<Record> buffer;
};
Trace t;

using Hasher = qv::harness::LockstepHasher;

uint64_t state_hash() {
  Hasher h;
  const CPUState *c = t.cpu;
  // The callbacks are host addresses, which differ from run to run.
  h.bytes(c, offsetof(CPUState, read_word));
  // Hashing resumes at hilo_ready_cycle, so a field placed between read_word and it escapes the
  // comparison.
  h.bytes(&c->hilo_ready_cycle, sizeof(CPUState) - offsetof(CPUState, hilo_ready_cycle));
  h.word(psx_cycle_count);
  h.word(g_psx_cyc_batch | static_cast<uint64_t>(g_psx_cyc_batch_limit) << 32);
  // The cast to uint32_t keeps the count in the low half, so sign bits cannot cover the fraction
  // above it.
  h.word(static_cast<uint32_t>(g_psx_cyc_bb_defer) | static_cast<uint64_t>(g_psx_gcs_frac) << 32);
  h.word(psx_next_service_cycle);
  h.word(i_stat | static_cast<uint64_t>(i_mask) << 32);
  h.word(g_guest_store_count);
  h.word(psx_interrupt_fast_maintenance() | static_cast<uint64_t>(g_debug_last_store_pc) << 32);
  h.word(g_psx_last_fn_entry | static_cast<uint64_t>(g_dirty_ram_code_gen) << 32);
  return h.h;
}

void flush() {
  if (!t.file || t.buffer.empty()) return;
  if (std::fwrite(t.buffer.data(), sizeof(Record), t.buffer.size(), t.file) != t.buffer.size()) {
    // A short trace fails the comparison; the run itself goes on.
    std::fclose(t.file);
    // Both hooks test this pointer, so recording stops here.
    t.file = nullptr;
  }
  t.buffer.clear();
}

void record(uint32_t kind, uint32_t addr, uint64_t hash) {
  t.buffer.push_back({kind, addr, hash});
  if (t.buffer.size() >= kBufferRecords) flush();
}

void observe(uint32_t kind, uint32_t addr) {
  if (t.file) record(kind, addr, state_hash());
}

}  // namespace

bool lockstep_trace_open(const std::string &path, CPUState *cpu, std::string &error) {
  t.file = std::fopen(path.c_str(), "wb");
  if (!t.file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  t.cpu = cpu;
  t.buffer.reserve(kBufferRecords);
  // Installed last, because observe reads t.cpu.
  g_psx_observe = observe;
  return true;
}

void lockstep_trace_close() {
  if (!t.file) return;
  // Unhooked first, so that no observation follows the end record.
  g_psx_observe = nullptr;
  Hasher h;
  h.bytes(memory_get_ram_ptr(), memory_get_ram_bytes());
  h.bytes(memory_get_scratchpad_ptr(), PSX_SCRATCHPAD_BYTES);
  record(kLockstepEnd, 0, h.h);
  flush();
  // Tested again because flush closes the file itself after a short write.
  if (t.file) std::fclose(t.file);
  t.file = nullptr;
}

}  // namespace qv::harness

// The block hook of lockstep translations (psx-translate --block-hook).
extern "C" __attribute__((visibility("default"))) void qv_lockstep_block(CPUState *, uint32_t next) {
  if (qv::harness::t.file) qv::harness::record(qv::harness::kLockstepBlockEnd, next, qv::harness::state_hash());
}
