/* render/opengl/render_pass/gl_pass_guard.h — the render pass in progress as
 * the subfolders that write VRAM see it (gl_fg_pass.cpp), the guard on
 * their writes (gl_pass_guard.cpp) and the surface backups of journaled
 * writes (gl_rp_backup.cpp). Inert in this system. */
#ifndef QV_RENDER_OPENGL_RENDER_PASS_GL_PASS_GUARD_H
#define QV_RENDER_OPENGL_RENDER_PASS_GL_PASS_GUARD_H

struct GlPassState {
  int active;
  int x, y, w, h;       /* the pass rectangle */
  int journal_allowed;  /* writes outside it may be journaled */
};
extern GlPassState gl_pass;
/* Backs the surfaces up under the rectangle into journal entry index before
 * a journaled write; 0 when the backup framebuffers are unavailable. */
int gl_pass_backup_surfaces(int index, int x, int y, int w, int h);
/* 1 when a write of kind ("copy", "poke", "upload", "fill") over the
 * rectangle must be dropped, 0 when it may go ahead (outside a pass always).
 * A refused write is counted and the first eight are printed. */
int pass_refuse_write(const char *kind, int x, int y, int w, int h);
/* Refusals counted since start-up (diagnostics). */
extern unsigned long long gl_pass_refusals;

#endif
