// runtime/timers.cpp — video timing, and the root counters' first form.
//
// The root counters read 0, ignore writes and raise nothing until their
// counting model is built; the scheduler already services them in order.
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_timers.h"

extern "C" {
uint32_t g_psx_vblank_cycles = PSX_NTSC_FRAME_CYCLES;
uint32_t g_psx_hblank_cycles = 2146;
uint32_t g_psx_lines_per_frame = 263;
}

namespace {
struct VideoTiming {
  int32_t pal = 0;
  uint32_t generation = 0;
};
VideoTiming vt;
}  // namespace

extern "C" {

int32_t psx_video_timing_set_pal(int32_t pal) {
  pal = pal != 0;
  if (pal == vt.pal) return 0;
  vt.pal = pal;
  ++vt.generation;
  g_psx_vblank_cycles = pal ? PSX_PAL_FRAME_CYCLES : PSX_NTSC_FRAME_CYCLES;
  g_psx_hblank_cycles = pal ? 2157 : 2146;
  g_psx_lines_per_frame = pal ? 314 : 263;
  return 1;
}

int32_t psx_video_timing_is_pal(void) { return vt.pal; }
uint32_t psx_video_timing_generation(void) { return vt.generation; }

void timers_init(void) {}
uint32_t timers_read(uint32_t addr) {
  (void)addr;
  return 0;
}
void timers_write(uint32_t addr, uint32_t value) {
  (void)addr;
  (void)value;
}
uint32_t timers_cycles_to_irq(uint32_t mask) {
  (void)mask;
  return PSX_CYCLES_NONE;
}
void timers_advance(uint32_t cycles) { (void)cycles; }

}  // extern "C"
