// render/opengl/batches/gl_batch_policy_hle.cpp — the alternative policy:
// without mask checking every non-subtractive textured primitive, opaque ones
// included, shares key 4 and is never drawn alone. Nothing selects it.
#include "render/opengl/batches/gl_batch_policy.h"

GlBatchPolicy gl_batch_policy_hle(int semi, int mask_check, int bank_ok) {
  if (!mask_check && semi != 2) return {4, 0};
  return gl_batch_policy_lle(semi, mask_check, bank_ok);
}
