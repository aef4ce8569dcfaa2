/* render/opengl/prims/gl_prim_log.h — the PGXP triangle log: PSX_PGXP_TRI_LOG
 * names a text file, written only while a marker file of the same name
 * with ".on" appended exists (created or deleted while the game runs).
 * Each record looks at the marker first; the system call falls only on runs
 * that name a log. */
#ifndef QV_RENDER_OPENGL_PRIMS_GL_PRIM_LOG_H
#define QV_RENDER_OPENGL_PRIMS_GL_PRIM_LOG_H

/* kind 'G' untextured, 'T' textured; sz null when precise depths are not
 * valid. */
void pgxp_tri_log(char kind, int depth_mode, int semi, int depth_valid, float x0, float y0, float x1, float y1,
                  float x2, float y2, const float *sz);
/* A depth clear. */
void prim_log_depth_clear(void);
/* Closes the log and forgets the cached path (tests). */
void prim_log_reset(void);

#endif
