/* render/framegen/vr_bridge.h — the VR output bridge, as the renderer sees
 * it. No VR runtime is part of the program, so a VR session never runs and
 * the bridge holds nothing but its reset state. */
#ifndef QV_RENDER_FRAMEGEN_VR_BRIDGE_H
#define QV_RENDER_FRAMEGEN_VR_BRIDGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whether VR output runs for the view (the first argument is not read):
 * always 0. */
int psx_openxr_session_active(int unused, int view);
/* Frees the bridge's buffers and resets its state (renderer shutdown). */
void psx_openxr_shutdown(void);

/* What the bridge has done; session generations count sessions from 1 and
 * are 0 before the first. */
typedef struct PsxOpenxrStats {
  int active;   /* a session exists */
  int running;  /* its frames are being shown */
  int tracking; /* the headset is tracked */
  uint64_t session_generation;
  uint64_t submitted_session_generation; /* the session frames were last submitted to */
  uint64_t frames_submitted;
  uint64_t empty_submissions;
  uint64_t failures;
} PsxOpenxrStats;
/* Fills out (null: nothing): all zero, since no session ever runs. */
void psx_openxr_stats(PsxOpenxrStats *out);

#ifdef __cplusplus
}
#endif
#endif
