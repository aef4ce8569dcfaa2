/* diag/freeze/freeze_heartbeat.h — the freeze watchdog and the freeze dumps.
 *
 * freeze/ holds the watchdog and the pure policy that reads a wedge, the
 * highest subfolder of diag/. It samples the table of sources, trace/'s
 * rings and the server's hook state, writes with text/, peeks the guest with
 * crash/'s readers, has the server export its rings into a dump, and
 * registers the fatal dump with crash/'s handlers.
 *
 * A watchdog thread samples the machine's vital counters every 100 ms,
 * rewrites "psx_freeze_heartbeat.json" in the current folder (through a
 * uniquely named temporary sibling moved over it, so a reader never sees
 * half a file and two instances in one folder never share a sibling), keeps
 * the last 64 samples and classifies the newest 20 into a wedge kind
 * (freeze_dump_policy.h). An admitted wedge writes a freeze dump,
 * "psx_freeze_dump_<label>_<epoch>_<sequence>.json": the sample ring, the
 * debug trace exports, the main thread's native stack (taken by a signal to
 * it), the guest CPU, the scratchpad and a few RAM windows, published the
 * same way as the heartbeat. The crash paths write one "fatal" dump.
 *
 * The frontend starts the watchdog once at boot; its pause loops pause the
 * classification (a pause never looks like a freeze, and two fresh seconds
 * are needed after it). The thread reads the emulator's counters without
 * locks while the emulation thread runs, so values may disagree by a few
 * instructions. It is never joined; at exit it stops between heartbeats. */
#ifndef QV_DIAG_FREEZE_HEARTBEAT_H
#define QV_DIAG_FREEZE_HEARTBEAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FREEZE_HEARTBEAT_FILE "psx_freeze_heartbeat.json"
#define FREEZE_HEARTBEAT_RING 64
#define FREEZE_HEARTBEAT_PERIOD_MS 100

/* One heartbeat sample. */
typedef struct FreezeHeartbeatSample {
  uint64_t frame;
  uint64_t cycle;
  uint64_t exc_reentry;
  uint64_t dirty_insns;
  uint32_t cur_fn;
  uint32_t store_pc;
  uint32_t i_stat;
  uint16_t sio_stat;
  uint16_t sio_ctrl;
  uint8_t in_exc;
  uint8_t mc_max;
  int64_t wall; /* seconds since 1970 */
  uint64_t tcp_ms;
  uint16_t t1_count;
  uint64_t t1_irq_fired;
  uint64_t gcp_total;
} FreezeHeartbeatSample;

/* Once per process: the label (at most 31 characters, "psx-runtime" when
 * empty) names the dumps; the calling thread becomes the main thread whose
 * stack a hard-freeze dump shows. 1 when the watchdog runs (or already
 * ran), 0 when its thread could not be started. */
int freeze_heartbeat_start(const char *label);
void freeze_heartbeat_set_paused(int paused);
/* Writes the process's one fatal dump, whether or not the watchdog runs
 * yet; later calls do nothing. The program registers it with the crash
 * handlers as it installs them, so a crash in the launcher or early in the
 * boot leaves its dump too. */
void freeze_heartbeat_fatal_dump(const char *reason);

/* One heartbeat, as the thread writes it every 100 ms (tests). */
void heartbeat_write(void);
/* The samples held, oldest first; returns how many (at most 64). */
int freeze_heartbeat_samples(FreezeHeartbeatSample *out, int max);
/* Forgets the samples, the policy and the fatal dump's once-flag (tests;
 * the thread must not run). */
void freeze_heartbeat_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
