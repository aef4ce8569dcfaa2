/* render/opengl/batches/gl_batch_policy.h — which textured primitives may share
 * a batch: the blend key a triangle brings and whether it must be drawn alone.
 * */
#ifndef QV_RENDER_OPENGL_BATCHES_GL_BATCH_POLICY_H
#define QV_RENDER_OPENGL_BATCHES_GL_BATCH_POLICY_H

/* key: -1 opaque, 0..3 one console blend mode, 4 modes 0, 1 and 3 resolved
 * per texel by dual-source blending. */
struct GlBatchPolicy {
  int key;
  int isolate;
};

/* semi: the primitive's blend mode or -1; bank_ok: a texture-bank draw that
 * may batch. */
GlBatchPolicy gl_batch_policy_lle(int semi, int mask_check, int bank_ok);
GlBatchPolicy gl_batch_policy_hle(int semi, int mask_check, int bank_ok);
/* The policy in use (the LLE one). */
GlBatchPolicy gl_batch_classify(int semi, int mask_check, int bank_ok);
const char *gl_batch_policy_name(void);

#endif
