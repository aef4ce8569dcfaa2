// render/framegen/render_pass/render_pass.h — render passes: the entries the
// console core reaches through the table this module registers
// (runtime/include/psx_render_pass.h), the VRAM write policy and journal of a
// pass, the transaction with its statistics and machine hash, plans and
// generation slots, the tables the renderer and the frontend register, and the
// mod API's operations.
//
// render_pass/ holds render passes, local views and stereo pairs. They call
// the console core and projection/; the renderer and the frontend are
// reached only through the tables they register.
//
// The transaction, the statistics, the session reset and the mod API live in
// qv_render_pass (they reach the whole machine); the rest in qv_framegen.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "render/framegen/projection/projection_capture.h"
#include "render/framegen/render_pass/stereo_pair.h"
#include "runtime/include/psx_render_pass.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers this module's entries of the core's table (PsxRenderPassHooks). */
void render_pass_register_core_hooks(void);

/* 1 when an I/O read may proceed (always, outside a pass). */
int render_pass_mmio_read_allowed(uint32_t phys, int width);

/* Performs a store made during a pass into RAM, the scratchpad or an allowed
 * I/O register (GP0 words, GP1 commands 0x04 and 0x10, I_STAT/I_MASK, DMA
 * channel 2 and 6 registers, DPCR/DICR) and returns -1; else the drop
 * reason, with nothing written. width is 1, 2 or 4. */
int render_pass_store_to(const RenderPassStoreTarget *target, uint32_t addr, uint32_t value,
                         uint32_t width);
/* The class of an I/O store of width bytes at a physical address by the
 * same table: -1 for a register that is passed on, else the drop reason
 * (RENDER_PASS_DROP_*). Changes nothing. */
int render_pass_mmio_class(uint32_t phys, uint32_t value, uint32_t width);

/* ---- VRAM writes during a render pass ----
 * A write inside a pass is allowed when it only touches the pass's own
 * rectangle or VRAM already saved; otherwise the words it overwrites are
 * saved first in a journal of at most 64 rectangles, so the pass can be
 * undone. Rectangles are x, y, w, h in VRAM pixels. */
enum { RENDER_PASS_JOURNAL_ENTRIES = 64 };

typedef struct RenderPassJournalEntry {
  int x, y, w, h;
  uint16_t *words;   /* w x h words, row by row; null when unused */
  uint64_t capacity; /* words the buffer holds; kept between passes */
} RenderPassJournalEntry;

typedef struct RenderPassJournal {
  RenderPassJournalEntry entry[RENDER_PASS_JOURNAL_ENTRIES];
  int count;
} RenderPassJournal;

/* Decides one write of the rectangle (x, y, w, h; clipped in place to the
 * vram_w x vram_h VRAM): 0 allowed as it is (empty, inside the pass
 * rectangle or inside a journaled one), 1 allowed after a journal entry, 2
 * refused (journaling not allowed, or the journal full). With 63 entries
 * the rectangle is first widened to the whole VRAM, so the last entry saves
 * everything. */
int render_pass_vram_policy(const RenderPassJournal *journal, int pass_x, int pass_y, int pass_w,
                            int pass_h, int vram_w, int vram_h, int journaled, int *x, int *y, int *w,
                            int *h);
/* Saves the rectangle's words (rows stride words apart; the rectangle lies
 * inside VRAM, as the policy clips it) into the next entry and returns its
 * index; -1 when the journal is full, the rectangle empty or outside the
 * rows, or memory short. */
int render_pass_journal_add(RenderPassJournal *journal, const uint16_t *vram, int stride, int x, int y,
                            int w, int h);
/* Copies every entry back into VRAM, newest first, and empties the journal
 * (the buffers stay for the next pass). */
void render_pass_journal_rollback(RenderPassJournal *journal, uint16_t *vram, int stride);
/* Frees every entry's words and empties the journal. */
void render_pass_journal_free(RenderPassJournal *journal);


/* Smoothed timing: 0.75 x old + 0.25 x sample once old is above 0, else the
 * sample; a negative or non-finite sample leaves old. */
double render_pass_ema(double old, double sample);


/* ---- Render-pass transactions ----
 * A pass re-runs a piece of guest drawing inside one guest frame with the
 * machine checkpointed before and rolled back after, so the drawing leaves
 * an image on the renderer and no trace in the machine. Emulation thread
 * only. */

/* Status codes of every pass, stereo and local-view status query. */
enum {
  RENDER_PASS_AVAILABLE = 0,
  RENDER_PASS_CANNOT = 1,   /* the renderer cannot run passes */
  RENDER_PASS_REFUSED = 2,  /* the renderer refuses them */
  RENDER_PASS_DISABLED = 3, /* switched off for the session after 8 faults */
  RENDER_PASS_SHADOWED = 4, /* netplay, re-simulation, rewind or the load/store shadow */
  RENDER_PASS_FAST = 5,     /* fast-forward (local views: netplay sheds them) */
  RENDER_PASS_BUSY = 6
};
/* Transaction modes, and the status kinds they ask about. */
enum { RENDER_PASS_MODE_PLAIN = -1, RENDER_PASS_MODE_LOCAL_VIEW = -2 /* 0, 1: stereo eye */ };
enum { RENDER_PASS_KIND_PLAIN = 0, RENDER_PASS_KIND_STEREO = 1, RENDER_PASS_KIND_LOCAL_VIEW = 2 };
enum { RENDER_PASS_FAULT_LIMIT = 8, RENDER_PASS_DEFAULT_WATCHDOG = 8000000 };

typedef struct RenderPassRequest {
  uint32_t size;      /* at least 16 */
  uint32_t alpha_q16; /* plain passes: the phase, 1..65535 */
  uint16_t x, y, w, h; /* VRAM pixels; w and h nonzero */
} RenderPassRequest;

/* The guest drawing of a pass: runs translated guest code on cpu; nonzero
 * on success. */
typedef int (*RenderPassGuestFn)(CPUState *cpu, void *user, uint32_t alpha_q16);

/* The renderer's diagnosis of its last begin. */
typedef struct RenderPassBeginDiag {
  const char *reason;   /* static text or null */
  const char *resource; /* the GL resource being made when a step failed */
  uint32_t status;
  uint32_t fbo_status;
  uint32_t gl_error_before, gl_error;
  int32_t active, open_gen, generation, valid, promoted;
  int32_t hr_scale, out_scale, source_path, wide;
  int32_t requested_w, requested_h, capture_w, capture_h;
  int32_t generation_rect[4];
} RenderPassBeginDiag;

typedef struct RenderPassAttempt {
  const char *reason; /* static text */
  uint64_t attempt;
  uint64_t plan_serial;
  uint64_t guest_cycle;
  uint32_t status;
  uint32_t alpha_q16;
  uint32_t size;
  uint16_t x, y, w, h;
  RenderPassBeginDiag begin;
} RenderPassAttempt;

enum { RENDER_PASS_DROP_CLASSES = 6, RENDER_PASS_DETAIL = 192 };

typedef struct RenderPassStats {
  uint64_t plans, planned, wanted, refused;
  uint64_t pass_attempts, argument_refused, status_refused, begin_refused, checkpoint_refused;
  RenderPassAttempt last_failure;
  uint64_t passes, local_views, local_attempts;
  uint64_t aborted, discarded, watchdog, vram_leaks, device_reads;
  uint32_t last_device_read, last_device_read_width;
  uint64_t nesting_repairs;
  char last_abort_detail[RENDER_PASS_DETAIL];
  uint64_t verify_checks, verify_mismatch;
  uint64_t spans, span_failures;
  uint64_t dropped[RENDER_PASS_DROP_CLASSES]; /* spu, cd, timer, dma, gpu, other */
  double last_pass_ms, avg_pass_ms, avg_begin_ms, avg_guest_ms, avg_end_ms, avg_restore_ms;
  uint64_t guest_cycles_last;
  uint32_t disabled;
  uint32_t watchdog_fired;
} RenderPassStats;

/* 1 when the pass committed. mode: RENDER_PASS_MODE_PLAIN, _LOCAL_VIEW, or
 * the stereo eye 0 / 1. */
int render_transaction(CPUState *cpu, const RenderPassRequest *request, RenderPassGuestFn fn, void *user, int mode);
int transaction_status(int kind);
/* 64-bit hash of the emulated machine with cpu (the pc left out). */
uint64_t state_hash(const CPUState *cpu);
void render_pass_get_stats(RenderPassStats *dst); /* null: nothing */
/* Resets render-pass, stereo and frame-trace state when a game session
 * starts (passes switched off after faults are enabled again). */
void render_pass_reset_session(void);
/* PSX_RENDER_PASS_VERIFY: set, non-empty and not starting with '0' (read
 * once per process). */
int render_pass_verification_enabled(void);
int render_pass_netplay_enabled(void);
/* The guest-cycle budget of a pass (PSX_RENDER_PASS_WATCHDOG, read once). */
uint64_t render_pass_watchdog_budget(void);

/* ---- Plans (render_pass_plan.cpp) ---- */
typedef struct RenderPassPlanTiming {
  double next_present, present_period; /* performance-counter ticks */
  double window_start, window_length;
  double pass_cost; /* 0: unknown */
  double budget;
  uint32_t max_phases;
} RenderPassPlanTiming;

typedef struct RenderPassCost {
  double estimate;
  double warm_samples[3];
  uint32_t warm_count;
  uint32_t cold_skips;
  uint32_t plans_since_sample;
  uint32_t rewarm_interval; /* 0: 30 */
  double estimate_before_rewarm;
} RenderPassCost;

enum { RENDER_PASS_MAX_IMAGES = 17, RENDER_PASS_MAX_SLOTS = 32 };

typedef struct RenderPassGeneration {
  int32_t valid, promoted;
  uint64_t serial, open_cycle;
  int32_t crop_x, crop_y, crop_w, crop_h;
  int32_t rect_x, rect_y, rect_w, rect_h;
  int32_t capture_w, capture_h;
  int32_t source_path; /* 1 widescreen surface, 0 high-resolution surface */
  uint32_t image_count;
  uint32_t phases[RENDER_PASS_MAX_IMAGES];
  uint32_t plan_period;
  int32_t flip_shown;
  double present_start, present_span;
} RenderPassGeneration;

uint32_t render_pass_plan_phases(const RenderPassPlanTiming *timing, uint32_t *phases, uint32_t *candidates);
double render_pass_budget(double spare, double prior_pass, double window, double fraction);
void render_pass_cost_add(RenderPassCost *cost, double ticks, int cold);
double render_pass_cost_estimate(const RenderPassCost *cost);
int render_pass_cost_note_plan(RenderPassCost *cost);
/* Images of one window that fit 256 MiB of three slots at the size, at most 17. */
uint32_t render_pass_image_cap(int width, int height);
int render_pass_generation_oldest(uint32_t mask, const uint64_t *serials, int count);
int render_pass_generation_write(int current, uint32_t valid_mask, const uint64_t *serials, int count);
int render_pass_gen_flip_matches(int flip_shown, int gen_crop_x, int gen_crop_y, int gen_source_path, int gen_w,
                                 int gen_h, int crop_x, int crop_y, int source_path, int w, int h);
int render_pass_select(const uint32_t *phases, uint32_t count, double position, uint32_t *lower, uint32_t *upper,
                       double *weight);
int render_pass_gen_select(const uint32_t *phases, uint32_t count, double position, uint32_t *lower,
                           uint32_t *upper, double *weight);
int render_pass_gen_select_mode(const uint32_t *phases, uint32_t count, double position, int hold, uint32_t *lower,
                                uint32_t *upper, double *weight);

/* Primitives and textured primitives built, and texture bytes uploaded
 * (counted only while the renderer's upload diagnostics are on). */
typedef struct RenderPassDrawCounts {
  uint64_t prims, tex_prims, tex_bytes;
} RenderPassDrawCounts;

/* ---- The renderer's side (registered by the OpenGL renderer) ----
 * gl_renderer_register_render_passes (render/opengl/render_pass/gl_fg_pass.cpp)
 * registers it and gl_renderer_register_stereo_store
 * (render/opengl/stereo/gl_stereo.cpp) adds the stereo and local-view
 * entries, both at start-up from render_pass_host_install
 * (frontend/boot/render_pass_host.cpp).
 * Every entry takes the renderer's render-thread bracket itself. Until one
 * is registered passes are unavailable (status 1), begins fail, plans are
 * empty, nothing is drawn and the clock is the host's monotonic
 * nanoseconds. */
typedef struct RenderPassRenderer {
  int (*pass_unavailable)(void);
  int (*stereo_unavailable)(void);
  int (*local_view_unavailable)(void);
  int (*pass_begin)(int x, int y, int w, int h, int open_generation, uint32_t plan_period, int reuse);
  int (*local_view_begin)(int x, int y, int w, int h);
  int (*stereo_begin)(int x, int y, int w, int h, int reuse);
  void (*pass_end)(uint32_t commit_phase, int commit);
  int (*local_view_end)(int commit);
  int (*stereo_end)(int eye, int commit);
  uint64_t (*leaks)(void);
  int (*verify_vram)(void);
  void (*begin_diag)(RenderPassBeginDiag *dst);
  int (*note_cost)(double ticks);
  void (*service_presents)(void);
  uint32_t (*plan)(uint32_t period, uint32_t offset, uint32_t *phases, uint32_t capacity, uint32_t *candidates);
  int (*set_flip_shown)(int flag);
  uint64_t (*perf_ticks)(void);
  uint64_t (*perf_frequency)(void);
  /* What the renderer has drawn since start-up, for the frame trace's
   * per-eye figures (an eye's are the difference across its guest call). */
  void (*draw_counts)(RenderPassDrawCounts *out);
} RenderPassRenderer;
void render_pass_register_renderer(const RenderPassRenderer *renderer); /* copied; null: none */
const RenderPassRenderer *render_pass_renderer(void);                    /* every entry callable */
double render_pass_us_per_tick(void);

/* ---- What render passes ask of the frontend (registered by it) ----
 * The frontend registers it at start-up (render_pass_host_install in
 * frontend/boot/render_pass_host.cpp, called from quorvalen_main).
 * Until registered: no fast-forward, frame 0, clock 0, and the interpolation setters and the option reader refuse (0). */
typedef struct RenderPassHost {
  int (*fast_forward)(void);
  uint64_t (*frame_count)(void);
  uint64_t (*mono_ms)(void);
  int (*set_frame_interpolation)(unsigned rate);
  int (*set_frame_interpolation_blend)(unsigned blend);
  int (*set_frame_interpolation_source)(unsigned source);
  /* The mod runtime's option reader (psx_mod_option_value). */
  int (*option_value)(const char *package, const char *feature, const char *option, char *buffer, uint32_t size);
} RenderPassHost;
void render_pass_register_host(const RenderPassHost *host); /* copied; null: none */
const RenderPassHost *render_pass_host(void);

/* ---- Mod API operations (render_pass_mod_api.cpp) ---- */
typedef struct RenderPassFrameRequest {
  uint32_t size; /* at least 20 */
  uint32_t period; /* 1..8 guest frames */
  uint32_t offset; /* 0..8 */
  uint16_t x, y, w, h;
} RenderPassFrameRequest;

int psx_mod_render_pass_status(void);
uint32_t psx_mod_render_pass_plan(uint32_t period, uint32_t offset, uint32_t *phases, uint32_t capacity);
int psx_mod_render_pass(CPUState *cpu, const RenderPassRequest *request, RenderPassGuestFn fn, void *user);
uint32_t psx_mod_render_pass_frame(CPUState *cpu, const RenderPassFrameRequest *request, RenderPassGuestFn fn,
                                   void *user);
int psx_mod_render_view(const void *view); /* a PSXModRenderView (176 bytes) */
int psx_mod_render_view_offset(int32_t x, int32_t y, int32_t z);
int psx_mod_run_guest_span(CPUState *cpu, uint32_t start, uint32_t stop);
int psx_mod_set_render_pass_netplay(int flag);
int psx_mod_set_render_pass_flip(int flag);
int psx_mod_activate_render_pass_rate(const char *package, const char *feature, const char *option, int flip);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace qv::framegen::render_pass {
/* Thrown out of guest execution to the open transaction by the watchdog and
 * the device-read guard; caught only by render_transaction. Like the
 * scheduler's escapes it is an exception rather than a long jump, so every
 * destructor between the guard and the transaction runs
 * (runtime/include/psx_escape.h). */
struct Abort {
  int reason; /* 1 watchdog, 2 device read */
};
}  // namespace qv::framegen::render_pass
#endif
