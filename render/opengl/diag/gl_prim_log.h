/* render/opengl/diag/gl_prim_log.h — the PGXP triangle log: PSX_PGXP_TRI_LOG
 * names a text file, written only while a marker file of the same name
 * with ".on" appended exists (created or deleted while the game runs).
 *
 * The marker is looked at once per presented frame, never per triangle:
 * a stat per triangle would be a system call on the drawing path. */
#ifndef QV_RENDER_OPENGL_DIAG_GL_PRIM_LOG_H
#define QV_RENDER_OPENGL_DIAG_GL_PRIM_LOG_H

/* kind 'G' untextured, 'T' textured; sz null when precise depths are not
 * valid. */
void prim_tri_log(char kind, int depth_mode, int semi, int depth_valid, float x0, float y0, float x1, float y1,
                  float x2, float y2, const float *sz);
/* A depth clear. */
void prim_log_depth_clear(void);
/* The start of a presented frame: the marker decides whether the log is
 * open for the frame's triangles (opened once, append; closed when the
 * marker is gone). */
void prim_log_frame(void);
/* Closes the log and forgets the cached path (tests). */
void prim_log_reset(void);

#endif
