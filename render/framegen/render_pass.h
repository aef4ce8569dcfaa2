// render/framegen/render_pass.h — what the console core sees of this module is declared
// with the core, in runtime/include/psx_render_pass.h; this name is kept for the
// callers above the core, with the VRAM write policy and journal of a pass.
#pragma once
#include <stdint.h>

#include "runtime/include/psx_render_pass.h"

#ifdef __cplusplus
extern "C" {
#endif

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
