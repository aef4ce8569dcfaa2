/* diag/trace/guest_cycle_profile.h — a statistical profile in guest time.
 *
 * Every sampling period of guest cycles (4,096 unless PSX_GCP_PERIOD says
 * otherwise; 0 turns it off) the device scheduler calls gcp_record, which
 * notes where the guest is and how many periods the sample stands for. The
 * freeze watchdog reads the samples for its spin test; debug commands write
 * them as CSV. Installed when the frontend binds the diagnostic CPUState.
 *
 * Written on the emulation thread; the watchdog reads without a lock, so a
 * sample being overwritten at that moment may read mixed. 524,288 samples,
 * slot = sequence mod capacity (about a minute of guest time). */
#ifndef QV_DIAG_GUEST_CYCLE_PROFILE_H
#define QV_DIAG_GUEST_CYCLE_PROFILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GUEST_CYCLE_PROFILE_ENTRIES 524288u
#define GUEST_CYCLE_PROFILE_PERIOD 4096u

typedef struct GcpSample {
  uint64_t cycle;
  uint32_t frame;  /* low 32 bits of the host frame */
  uint32_t block;  /* last block entered (never kept: 0) */
  uint32_t fn;     /* translated function entered last */
  uint32_t ra;     /* guest ra of the diagnostic CPUState */
  uint32_t native; /* shard code running, 0 none */
  uint32_t disp;   /* the dispatcher's current function */
  uint32_t weight; /* sampling periods this sample stands for */
  uint8_t phase;   /* execution phase */
  uint8_t flags;   /* bit 0: an exception is being handled */
} GcpSample;

/* Reads PSX_GCP_PERIOD, installs the sampling hook with that period and
 * returns the period. */
uint32_t guest_cycle_profile_install(void);
void gcp_record(uint64_t cycle, uint32_t weight);
int32_t guest_cycle_profile_period(void);
uint64_t guest_cycle_profile_total(void);
uint32_t guest_cycle_profile_capacity(void);
uint64_t guest_cycle_profile_oldest(void); /* sequence of the oldest held sample */
int guest_cycle_profile_get(uint64_t seq, GcpSample *out);
/* Writes the held samples whose frame lies in [frame_lo, frame_hi] as CSV;
 * 1, or 0 when the file cannot be created. rows and weight_sum may be null. */
int guest_cycle_profile_write_csv(const char *path, uint64_t frame_lo, uint64_t frame_hi, uint64_t *rows,
                                  uint64_t *weight_sum);
void guest_cycle_profile_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
