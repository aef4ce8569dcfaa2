/* gpu/gpu_precision.h — the per-triangle record the GPU hands to the
 * precision geometry's diagnostics ring, and the precise-setup counters. */
#ifndef QV_GPU_PRECISION_H
#define QV_GPU_PRECISION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One triangle as the GPU set it up: raw and precise (16.16) vertices. */
struct PGXPTriRecord {
  uint32_t frame;
  uint32_t source; /* guest address of the command, 0xFFFFFFFF unknown */
  uint8_t opcode;
  int32_t raw_x[3], raw_y[3];
  int32_t precise_x16[3], precise_y16[3];
};

/* calls, corrected triangles, correction off, no source, no depth */
extern uint64_t s_texcorr[5];
extern uint64_t s_native_wide_projection_vertices;

#ifdef __cplusplus
}
#endif
#endif
