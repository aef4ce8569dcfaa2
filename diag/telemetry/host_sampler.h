/* diag/telemetry/host_sampler.h — the interface of a sampler of host code
 * addresses.
 *
 * This build has no sampler: starting it does nothing, it reports itself
 * unsupported, and its ring stays empty, so every lookup fails. */
#ifndef QV_DIAG_HOST_SAMPLER_H
#define QV_DIAG_HOST_SAMPLER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_SAMPLER_RING_ENTRIES 1048576u

typedef struct HostSample {
  uint64_t host_pc; /* host code address */
  uint32_t frame;   /* host frame */
  uint32_t pass;
} HostSample;

void host_sampler_start(void);
int host_sampler_supported(void);         /* 0 */
uint64_t host_sampler_seq(void);          /* samples taken: always 0 */
const void *host_sampler_image_base(void);/* null */
/* 1 and the sample when seq < count and count - seq <= the ring size. */
int host_sampler_get(uint64_t seq, HostSample *out);
/* Tests stand in for the sampler this build lacks: one sample appended, and
 * the ring emptied again. */
void host_sampler_record_for_tests(const HostSample *sample);
void host_sampler_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
