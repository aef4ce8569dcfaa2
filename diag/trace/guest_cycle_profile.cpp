/*
 * Samples where the guest is at intervals of guest time and keeps the newest samples in a ring.
 * Installing hands sample_hook to the scheduler, which then drives gcp_record; readers fetch
 * samples by sequence number or export a range of frames as CSV. A sample's weight tells how many
 * periods it covers, so shares of time come from summed weights, not from row counts.
 */
#include "diag/trace/guest_cycle_profile.h"

#include <cstdio>
#include <cstdlib>

#include "diag/diag_sources.h"
#include "diag/guest/guest_view.h"
#include "diag/switches.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/seq_ring.h"

namespace {
struct GcpState {
  int32_t period = 0;
};
GcpState s;
qv::diag::SeqRing<GcpSample, GUEST_CYCLE_PROFILE_ENTRIES> s_gcp;

// The scheduler's hook form; the sample point that fell due is not kept.
void sample_hook(uint64_t now, uint32_t periods, uint64_t) { gcp_record(now, periods); }

uint32_t period_from_env() {
  const char *v = psx_env_value("PSX_GCP_PERIOD");
  if (!v || !v[0]) return GUEST_CYCLE_PROFILE_PERIOD;
  // Base 0 accepts hex and octal too: "0x2000" gives 8192 and "010" gives 8. Text without a
  // leading number gives 0.
  return static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
}
}  // namespace

extern "C" {

uint32_t guest_cycle_profile_install(void) {
  const uint32_t period = period_from_env();
  s.period = static_cast<int32_t>(period);
  g_psx_diag.install_cycle_sampler(sample_hook, period);
  return period;
}

void gcp_record(uint64_t cycle, uint32_t weight) {
  const PsxDiagSources &d = g_psx_diag;
  GcpSample &e = s_gcp.push();
  e.cycle = cycle;
  e.frame = static_cast<uint32_t>(d.host_frame());
  e.block = 0;
  e.fn = *d.last_fn_entry;
  e.ra = debug_guest_ra();
  e.native = d.native_in_progress();
  e.disp = g_debug_current_func_addr;
  e.weight = weight;
  e.phase = static_cast<uint8_t>(g_exec_phase);
  e.flags = d.in_exception() ? 1 : 0;
}

int32_t guest_cycle_profile_period(void) { return s.period; }
uint64_t guest_cycle_profile_total(void) { return s_gcp.total; }
uint32_t guest_cycle_profile_capacity(void) { return GUEST_CYCLE_PROFILE_ENTRIES; }

uint64_t guest_cycle_profile_oldest(void) { return s_gcp.oldest(); }

int guest_cycle_profile_get(uint64_t seq, GcpSample *out) {
  return s_gcp.get(seq, out);
}

int guest_cycle_profile_write_csv(const char *path, uint64_t frame_lo, uint64_t frame_hi, uint64_t *rows,
                                  uint64_t *weight_sum) {
  FILE *f = path ? std::fopen(path, "wb") : nullptr;
  if (!f) return 0;
  std::fputs("seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n", f);
  uint64_t n = 0, weight = 0;
  // After 524,290 samples the oldest held is 2, so the seq column starts there rather than at 0.
  for (uint64_t seq = s_gcp.oldest(); seq < s_gcp.total; ++seq) {
    const GcpSample &e = s_gcp.at(seq);
    if (e.frame < frame_lo || e.frame > frame_hi) continue;
    std::fprintf(f, "%llu,%llu,%u,%u,%u,%u,%08X,%08X,%08X,%08X,%08X\n", static_cast<unsigned long long>(seq),
                 static_cast<unsigned long long>(e.cycle), e.frame, e.weight, e.phase, e.flags, e.block, e.fn, e.ra,
                 e.native, e.disp);
    ++n;
    weight += e.weight;
  }
  // A write that failed (a full disk) is no file; errno says why.
  const bool written = !std::ferror(f);
  // The error flag has to be read before fclose, which ends the stream's life; fclose itself can
  // still fail while flushing buffered rows. On either failure rows and weight_sum stay untouched.
  if (std::fclose(f) != 0 || !written) return 0;
  if (rows) *rows = n;
  if (weight_sum) *weight_sum = weight;
  return 1;
}

void guest_cycle_profile_reset_for_tests(void) {
  s = GcpState{};
  // With total 0 no sequence counts as held, so the old slots become unreachable without zeroing
  // the whole ring.
  s_gcp.total = 0;
  g_psx_diag.install_cycle_sampler(nullptr, 0);
}

}  // extern "C"
