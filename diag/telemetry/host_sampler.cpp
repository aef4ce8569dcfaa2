#include "diag/telemetry/host_sampler.h"

#include "diag/trace/seq_ring.h"

namespace {
// Never advances in the product: nothing samples; the zero pages cost nothing.
qv::diag::SeqRing<HostSample, HOST_SAMPLER_RING_ENTRIES> s_ring;
}  // namespace

extern "C" {
void host_sampler_start(void) {}
int host_sampler_supported(void) { return 0; }
uint64_t host_sampler_seq(void) { return s_ring.total; }
const void *host_sampler_image_base(void) { return nullptr; }

int host_sampler_get(uint64_t seq, HostSample *out) {
  return s_ring.get(seq, out);
}

void host_sampler_record_for_tests(const HostSample *sample) {
  if (sample) s_ring.push(*sample);
}
void host_sampler_reset_for_tests(void) { s_ring.total = 0; }
}
