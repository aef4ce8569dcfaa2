/* render/framegen/projection/projection_capture.h — projection capture and
 * replay: during a real guest frame every RTPS and RTPT is recorded (call site,
 * input vertices, the rotation and translation in force) and matched at the
 * frame's end with the same vertex from the same call site in the previous
 * captured frame; a render pass that re-runs the frame's drawing then computes
 * each matching projection with a transform blended between the two frames at
 * the pass's phase, so every moving object is drawn in between. The guest never
 * sees the substituted transform: the GTE puts its own control registers back
 * after the command.
 *
 * projection/ holds capture, replay and the histories; it uses motion/'s
 * rotation blend and reaches the core only through runtime/include/.
 *
 * Emulation thread. Nothing in the program creates a history; the session
 * reset runs when plugins activate and after a savestate load. */
#ifndef QV_RENDER_FRAMEGEN_PROJECTION_PROJECTION_CAPTURE_H
#define QV_RENDER_FRAMEGEN_PROJECTION_PROJECTION_CAPTURE_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { PROJECTION_MAX_CAPACITY = 262144 };

typedef struct Projection {
  uint64_t key; /* call site, command and input vertices hashed */
  uint32_t vxy0, vz0, vxy1, vz1, vxy2, vz2; /* vertices 1 and 2 only for RTPT */
  uint32_t site;    /* ra & 0x1FFFFFFF */
  uint32_t command;
  int16_t rotation[9];
  int32_t translation[3];
  int16_t previous_rotation[9];
  int32_t previous_translation[3];
  uint8_t matched; /* blending allowed */
} Projection;

typedef struct ProjectionStats {
  uint32_t records, matched, moving, unmatched, rejected, overflow, replay_hits;
} ProjectionStats;

typedef struct ProjectionHistory ProjectionHistory;

/* capacity records per capture, 1..262144; null otherwise or when memory
 * is short. */
ProjectionHistory *psx_projection_create(uint32_t capacity);
void psx_projection_destroy(ProjectionHistory *history);
void psx_projection_invalidate(ProjectionHistory *history);
/* Empties every history and removes the GTE hook. */
void psx_projection_reset_session(void);
/* Outside render passes only. */
void psx_projection_capture_begin(ProjectionHistory *history);
/* frames: guest frames since the previous capture (1..8); max_step: the
 * largest plausible translation change per frame. */
void psx_projection_capture_end(ProjectionHistory *history, uint32_t frames, int32_t max_step);
/* Inside a render pass only; phase in 1/65536 of the frame. */
void psx_projection_replay_begin(ProjectionHistory *history, uint32_t phase_q16);
void psx_projection_replay_end(ProjectionHistory *history);
void psx_projection_stats(const ProjectionHistory *history, ProjectionStats *out);
/* The GTE's hook before RTPS/RTPT: 1 when it replaced the rotation and
 * translation registers for this command. */
int psx_projection_command(CPUState *cpu, uint32_t command, bool charge_latency);

#ifdef __cplusplus
}
#endif
#endif
