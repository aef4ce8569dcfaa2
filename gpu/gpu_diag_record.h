// gpu/gpu_diag_record.h — the recording side of the GPU diagnostics, called
// from the GP0 and GPUREAD paths. Not for use outside gpu/.
#ifndef QV_GPU_DIAG_RECORD_H
#define QV_GPU_DIAG_RECORD_H

#include <stdint.h>

extern int ws_census_on;  // the census records drawing commands
extern int sq_cap_armed;  // shaded quads are captured

// CPU-to-VRAM transfers: the first 128 are recorded.
void gpu_diag_a0_begin(int x, int y, int w, int h);
void gpu_diag_a0_data(uint32_t word);
void gpu_diag_a0_end(void);
// VRAM-to-CPU transfers: a 256-entry ring.
void gpu_diag_c0_begin(int x, int y, int w, int h);
void gpu_diag_c0_data(uint32_t word);
// One census row for drawing command opcode (called only while on).
void gpu_census_record(uint8_t opcode);
void gpu_diag_shaded_quad(const int x[4], const int y[4], const uint32_t colour[4]);

#endif
