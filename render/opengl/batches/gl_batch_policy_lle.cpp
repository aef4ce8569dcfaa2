// render/opengl/batches/gl_batch_policy_lle.cpp — the batching policy that
// keeps each semi-transparent textured primitive's own draw: only batchable
// bank draws share a batch; without mask checking, modes 0, 1 and 3 share the
// per-texel key 4 while subtractive mode 2 keeps its own.
#include "render/opengl/batches/gl_batch_policy.h"

GlBatchPolicy gl_batch_policy_lle(int semi, int mask_check, int bank_ok) {
  if (semi < 0) return {-1, 0};
  const int isolate = bank_ok == 0 ? 1 : 0;
  if (mask_check) return {semi, isolate};
  return {semi == 2 ? 2 : 4, isolate};
}
