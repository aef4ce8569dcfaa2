/* render/framegen/render_pass/frame_trace.h — the frame trace: one record per
 * attempt at a stereo pair, filled with stage times and counters while the
 * attempt runs and committed into a fixed ring, read back raw or exported as
 * JSON, CSV or trace-event JSON.
 *
 * One writer, the thread that runs render passes (the emulation thread); no
 * lock. A record reaches the ring in one copy once it is complete; readers
 * on other threads compare each slot's seq with the one they expect and skip
 * slots that hold another record. Recording allocates nothing. */
#ifndef QV_RENDER_FRAMEGEN_RENDER_PASS_FRAME_TRACE_H
#define QV_RENDER_FRAMEGEN_RENDER_PASS_FRAME_TRACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  FRAME_TRACE_STAGES = 29,
  FRAME_TRACE_RING = 4096,       /* slots; the capacity uses the first ones */
  FRAME_TRACE_DEFAULT_CAP = 2048,
  FRAME_TRACE_TEXT = 24          /* note and failure, NUL included */
};

/* Flag bits, named in this order by psx_frame_trace_flag_names. */
enum {
  FRAME_TRACE_PUBLISHED = 1,
  FRAME_TRACE_STALE = 2,
  FRAME_TRACE_SHED = 4,
  FRAME_TRACE_FAILED = 8,
  FRAME_TRACE_XR_EMPTY = 16,
  FRAME_TRACE_SCENE = 32,
  FRAME_TRACE_IO = 64,
  FRAME_TRACE_NO_TELEMETRY = 128,
  FRAME_TRACE_BASELINE_REUSED = 256,
  FRAME_TRACE_XR_REPEAT = 512
};

typedef struct FrameTraceRecord {
  uint64_t seq; /* 1 for the first record after a reset; 0: an empty slot */
  uint64_t open_ms;
  uint64_t guest_frame;
  uint64_t guest_cycle;
  uint64_t attempt;
  uint64_t pair_id;
  uint64_t pair_age_ms; /* since the last published pair */
  uint32_t stages_us[FRAME_TRACE_STAGES]; /* saturating at 0xFFFFFFFF */
  uint32_t shed;
  uint32_t shed_ms;
  uint32_t prims, tex_prims;
  uint32_t prims_l, prims_r;
  uint32_t tex_prims_l, tex_prims_r;
  uint32_t cycles_l, cycles_r;
  uint32_t vram_leaks;
  uint64_t tex_bytes;
  uint32_t xr_display_delta_us;
  uint32_t flags;
  int32_t eye_failed; /* 0 left, 1 right, -1 none */
  uint8_t source;
  uint8_t xr_submit_fresh;
  char note[FRAME_TRACE_TEXT];
  char failure[FRAME_TRACE_TEXT];
} FrameTraceRecord;

/* ---- Configuration and control ---- */
/* PSX_FRAME_TRACE (set, non-empty, not starting with '0') enables;
 * PSX_FRAME_TRACE_CAP of 64 or more sets the capacity to the next power of
 * two, at most 4096. */
void psx_frame_trace_configure_from_env(void);
int psx_frame_trace_enabled(void);
int psx_frame_trace_set_enabled(int on);
void psx_frame_trace_set_clock(uint64_t (*clock_ms)(void));
/* Empties the ring and the counters; enabled, capacity and clock stay. */
void psx_frame_trace_reset(void);
void psx_frame_trace_session(const char *runtime, uint32_t target_period_us);

/* ---- Recording (each does nothing unless a record is open) ---- */
int psx_frame_trace_open(void); /* 1 opened; 0 disabled or one already open */
void psx_frame_trace_add(int stage, uint64_t us);
void psx_frame_trace_ids(uint64_t guest_frame, uint64_t guest_cycle);
void psx_frame_trace_attempt(uint64_t attempt, uint32_t shed, uint32_t shed_ms);
void psx_frame_trace_result(int published, uint64_t pair_id, int eye_failed, const char *failure);
void psx_frame_trace_source(uint8_t source);
void psx_frame_trace_draw(int eye, uint32_t prims, uint32_t tex_prims);
void psx_frame_trace_eye_cycles(int eye, uint32_t cycles);
void psx_frame_trace_gpu(uint64_t tex_bytes, uint32_t leaks);
void psx_frame_trace_xr_cadence(uint32_t delta_us, int fresh);
void psx_frame_trace_flag(uint32_t bits);
void psx_frame_trace_note(const char *text);
void psx_frame_trace_io(const char *text);
void psx_frame_trace_commit(void);

/* Sub-stage timer of a traced stereo eye (the render-pass transaction sets
 * the eye: 0 or 1 while one runs, -1 otherwise, and clears the open marks). */
void psx_frame_trace_stage_eye(int eye);
void psx_mod_frame_trace_note(const char *text);
void psx_mod_frame_trace_stage_begin(int stage);
void psx_mod_frame_trace_stage_end(int stage);

/* ---- Reading and export ---- */
const char *psx_frame_trace_stage_name(int stage); /* "?" beyond 28 */
/* The set bits' names joined by '|'; "" for a null out or len <= 0. */
const char *psx_frame_trace_flag_names(uint32_t flags, char *out, int len);
uint32_t psx_frame_trace_capacity(void);
uint64_t psx_frame_trace_committed(void);
uint64_t psx_frame_trace_missing(void);
uint64_t psx_frame_trace_dropped(void);
/* Up to max of the newest records, oldest first; the number copied. */
size_t psx_frame_trace_read(FrameTraceRecord *buf, size_t max);
/* Text exports: the length of the whole text whatever size is (measure with
 * a null out and size 0); 0 for a negative size or a non-null out with size
 * 0. max 0 exports every record in the ring, else the newest max. */
int psx_frame_trace_to_json(char *out, int size, size_t max);
int psx_frame_trace_to_csv(char *out, int size, size_t max);
int psx_frame_trace_to_chrome_json(char *out, int size, size_t max);

#ifdef __cplusplus
}
#endif
#endif
