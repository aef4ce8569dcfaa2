// render/framegen/render_pass.h — render passes: the entries the console core
// reaches through the table this module registers (runtime/include/psx_render_pass.h),
// the VRAM write policy and journal of a pass, and the session's statistics.
#pragma once
#include <stdint.h>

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

/* Resets render-pass, stereo and frame-trace state when a game session
 * starts. */
void render_pass_reset_session(void);

/* ---- VRAM writes during a render pass ----
 * A write inside a pass is allowed when it only touches the pass's own
 * rectangle or VRAM already saved; otherwise the words it overwrites are
 * saved first in a journal of at most 64 rectangles, so the pass can be
 * undone. Rectangles are x, y, w, h in VRAM pixels. */
enum { RENDER_PASS_JOURNAL_ENTRIES = 64 };

typedef struct RenderPassJournalEntry {
  int x, y, w, h;
  uint16_t *words; /* w x h words, row by row; null when unused */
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
/* Frees every entry's words and empties the journal. */
void render_pass_journal_free(RenderPassJournal *journal);

/* ---- Statistics and the session's projection state ---- */
typedef struct RenderStereoStats {
  uint64_t pairs;    /* stereo pairs rendered */
  uint64_t shed;     /* pairs given up for time */
  uint64_t empty;    /* pairs without a picture */
  uint64_t failures;
  double avg_pair_ms, last_pair_ms;
} RenderStereoStats;
typedef struct RenderPassStats {
  uint64_t verify;   /* passes checked against the guest's own drawing */
  uint64_t mismatch; /* checks that differed */
} RenderPassStats;
void render_stereo_get_stats(RenderStereoStats *out); /* null: nothing */
void render_pass_get_stats(RenderPassStats *out);
/* Clears the projection capture histories (after a savestate load). */
void psx_projection_reset_session(void);

/* Smoothed timing: 0.75 x old + 0.25 x sample once old is above 0, else the
 * sample; a negative or non-finite sample leaves old. */
double render_pass_ema(double old, double sample);

#ifdef __cplusplus
}
#endif
