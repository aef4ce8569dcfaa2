/* render/opengl/coherence/gl_pass_guard.h — the render pass in progress as
 * the subfolders that write VRAM see it (set by render_pass/gl_fg_pass.cpp)
 * and the table through which the guard on their writes
 * (vram/gl_write_guard.h) journals a write. Inert in this system. */
#ifndef QV_RENDER_OPENGL_COHERENCE_GL_PASS_GUARD_H
#define QV_RENDER_OPENGL_COHERENCE_GL_PASS_GUARD_H

struct GlPassState {
  int active;
  int x, y, w, h;       /* the pass rectangle */
  int journal_allowed;  /* writes outside it may be journaled */
};
extern GlPassState gl_pass;
/* What the guard asks of the render pass when it journals a write:
 * render_pass/gl_fg_pass.cpp fills both slots when it begins a pass, before
 * it raises gl_pass.active; while they are empty nothing can be journaled
 * and a write outside the rectangle is refused. */
struct GlPassJournalTable {
  /* Backs the surfaces up under the rectangle into journal entry index;
   * 0 when the backup framebuffers are unavailable. */
  int (*backup_surfaces)(int index, int x, int y, int w, int h);
  /* A write was journaled (the pass's counters). */
  void (*note_journaled)(void);
};
extern GlPassJournalTable gl_pass_journal;

#endif
