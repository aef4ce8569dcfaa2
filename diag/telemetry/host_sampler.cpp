#include "diag/telemetry/host_sampler.h"

namespace {
struct HostSamplerState {
  uint64_t seq = 0;  // never advances in the product: nothing samples
};
HostSamplerState s;
HostSample s_ring[HOST_SAMPLER_RING_ENTRIES];  // never written; zero pages cost nothing
}  // namespace

extern "C" {
void host_sampler_start(void) {}
int host_sampler_supported(void) { return 0; }
uint64_t host_sampler_seq(void) { return s.seq; }
const void *host_sampler_image_base(void) { return nullptr; }

int host_sampler_get(uint64_t seq, HostSample *out) {
  if (!out || seq >= s.seq || s.seq - seq > HOST_SAMPLER_RING_ENTRIES) return 0;
  *out = s_ring[seq % HOST_SAMPLER_RING_ENTRIES];
  return 1;
}

void host_sampler_record_for_tests(const HostSample *sample) {
  if (sample) s_ring[s.seq++ % HOST_SAMPLER_RING_ENTRIES] = *sample;
}
void host_sampler_reset_for_tests(void) { s.seq = 0; }
}
