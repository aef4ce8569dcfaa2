// render/opengl/batches/gl_batch_policy_select.cpp — the batching policy the
// renderer uses, and its name for the start-up line.
#include "render/opengl/batches/gl_batch_policy.h"

GlBatchPolicy gl_batch_classify(int semi, int mask_check, int bank_ok) {
  return gl_batch_policy_lle(semi, mask_check, bank_ok);
}

const char *gl_batch_policy_name(void) { return "LLE"; }
