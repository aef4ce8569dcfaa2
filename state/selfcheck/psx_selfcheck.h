/* state/selfcheck/psx_selfcheck.h — the rollback self-check. This folder holds it
 * and its frame side; it snapshots and loads through the core's table
 * (state/state_core.h), compares with netplay/'s state digests and asks
 * savestate/ only whether a request is pending.
 *
 * A diagnostic switched on by PSX_RB_SELFCHECK: at intervals it snapshots the
 * machine at a basic-block edge, records a span of frames (the pads and the
 * state digests of every frame), then loads the snapshot and replays the span
 * with the recorded input several times, comparing the digests frame by frame;
 * a window PASSes when the second and third counted replays agree. It reports
 * on standard error only.
 *
 * Companions: PSX_RB_SELFCHECK_INTERVAL (frames between windows, 120 to
 * 1,000,000; 600), _SPAN (frames per window, 4 to 120; 32), _FAULT (spoil
 * the reference's RAM digest once per window), _PRIME (warm-up replays, at
 * most 4; 1), _MASH (generated input in headless runs), _MASH_RATE (percent
 * of new words that press buttons, 1 to 100; 75) and _MASH_SEED.
 *
 * The console core polls it at safe points; the host frame ends each frame
 * with psx_selfcheck_finish_frame, performs the deferred load at
 * presentation, hands it every pad sample it applies and asks the phase
 * queries to keep live input out and audio muted while it re-simulates.
 * Emulation thread only. */
#ifndef QV_STATE_PSX_SELFCHECK_H
#define QV_STATE_PSX_SELFCHECK_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up, after rewind's configuration: reads the settings and arms the
 * first window at frame boundary 900. Needs the HLE thread scheduler. */
void psx_selfcheck_init(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc);
void psx_selfcheck_poll(CPUState *cpu, uint32_t pc); /* safe-point poll */

/* ---- Phase queries ---- */
int32_t psx_selfcheck_enabled(void);    /* on at all */
int psx_selfcheck_defer_present(void);  /* a window is open */
int psx_selfcheck_resim_active(void);   /* recording or replaying: live input and sound stay out */
int psx_selfcheck_input_locked(void);   /* host input must not be sampled */
int psx_selfcheck_replay_input(void);   /* recorded input replaces the host's */

/* ---- The host frame ---- */
/* After every host frame; a non-zero inhibit keeps a new window from starting. */
void psx_selfcheck_finish_frame(int inhibit);
void psx_selfcheck_flush_load(void); /* the load deferred to presentation time */
/* A pad sample applied to the serial port (slots 0 to 7), staged while a
 * window records. */
void psx_selfcheck_note_pad(int slot, uint16_t buttons, uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3,
                            uint8_t type);
/* Headless runs with generated input: 1 with the frame's button word. */
int psx_selfcheck_mash_override(uint16_t *buttons);

/* Everything back to off (tests). */
void psx_selfcheck_reset_for_test(void);

#ifdef __cplusplus
}
#endif
#endif
