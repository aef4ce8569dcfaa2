/* state/netplay/netplay_start_diag.h — two traces that follow the Start button
 * through the input path, so the Start stream of a local game can be
 * compared with a netplay session's, and four switches that remove single
 * steps of the netplay admission loop for bisection.
 *
 * Each switch is read once and is on only when its variable is exactly "1";
 * switching one on announces it on standard error. Lines go to standard
 * error, flushed. Emulation thread only. */
#ifndef QV_STATE_NETPLAY_START_DIAG_H
#define QV_STATE_NETPLAY_START_DIAG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int psx_start_bisect_enabled(void);               /* PSX_START_BISECT */
int psx_start_bisect_no_gc_update_in_admit(void); /* PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT */
int psx_start_bisect_no_tiphold_capture(void);    /* PSX_START_BISECT_NO_TIPHOLD_CAPTURE */
int psx_start_bisect_no_catchup(void);            /* PSX_START_BISECT_NO_CATCHUP */
int psx_start_bisect_no_replay_produce(void);     /* PSX_START_BISECT_NO_REPLAY_PRODUCE */
int psx_start_bisect_spin_log(void);              /* PSX_START_BISECT_SPIN */
int psx_start_consumer_enabled(void);             /* PSX_START_CONSUMER */

/* One start-bisect line for a sample point: sdl, cap, deb and sio are the
 * Start state at each stage (negative: not sampled, "na"); 0 while the
 * trace is off, else 1. path null reads "?". */
int psx_start_bisect_log(const char *path, uint32_t sim_frame, int sdl, int cap, int deb, int sio, int latch,
                         int tip_hold, int resimulating);
/* The offline frame counter (1 on the first call); 0 while start-consumer
 * is off. */
uint32_t psx_start_consumer_offline_frame(void);
/* The Start bit the serial port applies for slot 0 or 1: one line per edge
 * and simulated frame. */
void psx_start_consumer_note(int slot, uint32_t sim_frame, uint16_t buttons);

/* Forgets the cached switches and the counters (tests only). */
void psx_start_diag_reset(void);

#ifdef __cplusplus
}
#endif
#endif
