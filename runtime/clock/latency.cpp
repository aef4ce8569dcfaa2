// runtime/clock/latency.cpp — multiply/divide and GTE latency.
//
// A multiply, divide or GTE command runs in the background: the unit's
// "ready" cycle is kept in the CPUState, and the CPU only pays when it reads
// the result (or issues the next GTE command) too early. Every operation first
// folds the pending batch so that "now" includes every cycle charged so far.
#include <cstring>
#include <utility>

#include "diag/snapshot_fields.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/qv_assert.h"

namespace {

// Each command's cycles minus the one its issuing instruction pays itself.
constexpr uint8_t PSX_GTE_LAT_M1[64] = {
    /* 0x00 */ 14, 14, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 5, 0, 0, 0,
    /* 0x10 */ 7, 7, 7, 18, 12, 0, 43, 0, 0, 0, 7, 16, 10, 0, 13, 0,
    /* 0x20 */ 29, 0, 0, 0, 0, 0, 0, 0, 4, 7, 16, 0, 0, 4, 4, 0,
    /* 0x30 */ 22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 38};

uint64_t now_folded() {
  psx_cycles_fold_pending();
  return psx_cycle_count;
}

// Stall cycles: never scaled, charged like any other charge.
void charge_stall(uint64_t s) {
  while (s) {
    uint32_t part = s > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(s);
    psx_advance_cycles(part);
    s -= part;
  }
}

uint32_t distance(uint64_t ready, uint64_t now) {
  if (ready <= now) return 0;
  uint64_t d = ready - now;
  return d > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
}

// The pipeline-timing section: the cycles until the GTE and HI/LO are
// ready, counted from the snapshot's cycle, then the load-latency state of
// the CPUState as it stands.
struct PipelineSection {
  uint32_t gte_wait, hilo_wait;
  uint8_t load_latency[33];
  uint8_t latency_index, last_load_reg, pending_load_reg;
  uint32_t pending_load_latency;
};

template <class Io, class S>
constexpr void pipeline_fields(Io &io, S &p) {
  io(p.gte_wait, p.hilo_wait, p.load_latency, p.latency_index, p.last_load_reg, p.pending_load_reg,
     p.pending_load_latency);
}

constexpr size_t kPipelineSectionBytes =
    qv::diag::snapshot::size_of<PipelineSection>([](auto &io, auto &p) { pipeline_fields(io, p); });
static_assert(kPipelineSectionBytes == 48);

PipelineSection parse_pipeline_section(const uint8_t *in) {
  PipelineSection p{};
  qv::diag::snapshot::Reader rd{in};
  pipeline_fields(rd, p);
  return p;
}

// Register indices index the 33 latency bytes: anything above 32 would
// write outside them on the next step. Credit may lie in bytes the index
// does not name (a coprocessor move's pending load ORs its register into
// the index); translated code's fast form takes no byte as empty that it
// has neither tested nor written.
bool pipeline_section_valid(const PipelineSection &p) {
  return p.latency_index <= 31 && p.last_load_reg <= PSX_NO_REG && p.pending_load_reg <= PSX_NO_REG;
}

}  // namespace

extern "C" {

// The out-of-line forms of the in-line latencies, for the per-instruction form.
uint32_t psx_mult_latency_u(uint32_t x) { return psx_mult_cycles_u(x); }
uint32_t psx_mult_latency_s(uint32_t x) { return psx_mult_cycles_s(x); }

void psx_muldiv_set(CPUState *cpu, uint32_t latency) {
  uint64_t now = now_folded();
  cpu->hilo_ready_cycle = now + psx_guest_cycle_scale_apply(latency);
}

void psx_muldiv_stall(CPUState *cpu) {
  uint64_t now = now_folded();
  uint64_t ready = cpu->hilo_ready_cycle;
  if (now >= ready) return;
  if (ready == now + 1) {
    // The reading instruction's own cycle covers the last one.
    cpu->hilo_ready_cycle = now;
    return;
  }
  uint64_t s = ready - now;
  uint8_t &credit = cpu->load_latency[cpu->latency_index];
  credit = s >= credit ? 0 : static_cast<uint8_t>(credit - s);
  charge_stall(s);
}

void psx_gte_set(CPUState *cpu, uint32_t latency) {
  uint64_t now = now_folded();
  if (now < cpu->gte_ready_cycle) {
    charge_stall(cpu->gte_ready_cycle - now);
    now = psx_cycle_count;
  }
  cpu->gte_ready_cycle = now + psx_guest_cycle_scale_apply(latency);
}

uint32_t psx_gte_cmd_latency(uint32_t cmd) { return PSX_GTE_LAT_M1[cmd & 0x3F]; }

void psx_gte_stall(CPUState *cpu) {
  uint64_t now = now_folded();
  if (now < cpu->gte_ready_cycle) charge_stall(cpu->gte_ready_cycle - now);
}

// The register becomes a pending load, but the index is left as it is: the
// next step ORs the register into it, as it does after any pending load.
void psx_gte_read(CPUState *cpu, uint32_t reg) {
  uint64_t now = now_folded();
  if (now < cpu->gte_ready_cycle) {
    uint64_t d = cpu->gte_ready_cycle - now;
    cpu->pending_load_latency = d > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
    charge_stall(d);
  } else {
    cpu->pending_load_latency = 0;
  }
  cpu->pending_load_reg = static_cast<uint8_t>(reg);
}

size_t psx_pipeline_timing_snapshot_bytes(void) { return kPipelineSectionBytes; }

size_t psx_pipeline_timing_snapshot_write(const CPUState *cpu, uint8_t *out, size_t cap) {
  if (!cpu || !out || cap < kPipelineSectionBytes) return 0;
  const uint64_t now = psx_get_cycle_count();
  PipelineSection p{distance(cpu->gte_ready_cycle, now), distance(cpu->hilo_ready_cycle, now), {},
                    cpu->latency_index, cpu->last_load_reg, cpu->pending_load_reg, cpu->pending_load_latency};
  std::memcpy(p.load_latency, cpu->load_latency, sizeof p.load_latency);
  qv::diag::snapshot::Writer w{out};
  pipeline_fields(w, std::as_const(p));
  QV_ASSERT(psx_pipeline_timing_snapshot_validate(out, w.size()));
  return w.size();
}

int psx_pipeline_timing_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in || len != kPipelineSectionBytes) return 0;
  return pipeline_section_valid(parse_pipeline_section(in)) ? 1 : 0;
}

int psx_pipeline_timing_snapshot_read(CPUState *cpu, const uint8_t *in, size_t len) {
  if (!cpu || !in || len != kPipelineSectionBytes) return 0;
  const PipelineSection p = parse_pipeline_section(in);
  if (!pipeline_section_valid(p)) return 0;
  const uint64_t now = psx_cycle_count;
  cpu->gte_ready_cycle = now + p.gte_wait;
  cpu->hilo_ready_cycle = now + p.hilo_wait;
  std::memcpy(cpu->load_latency, p.load_latency, sizeof p.load_latency);
  cpu->latency_index = p.latency_index;
  cpu->last_load_reg = p.last_load_reg;
  cpu->pending_load_reg = p.pending_load_reg;
  cpu->pending_load_latency = p.pending_load_latency;
  g_boot_state_cpu_timing_restored = 1;
  return 1;
}

}  // extern "C"
