/* runtime/include/psx_timers.h — root counters and video timing.
 *
 * Video timing holds the frame and line lengths of the current standard
 * (NTSC at start-up); the GPU switches it with psx_video_timing_set_pal.
 * The root counters here are their first form: registers read 0, writes are
 * ignored and they raise nothing; the counting model comes with the root
 * counter work. Compiles as C11 and C++. */
#ifndef PSX_TIMERS_H
#define PSX_TIMERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_CPU_CLOCK_HZ 33868800u
#define PSX_NTSC_FRAME_CYCLES 564480u /* CPU clock / 60 */
#define PSX_PAL_FRAME_CYCLES 677376u  /* CPU clock / 50 */

extern uint32_t g_psx_vblank_cycles;
extern uint32_t g_psx_hblank_cycles;
extern uint32_t g_psx_lines_per_frame;

int32_t psx_video_timing_set_pal(int32_t pal);
int32_t psx_video_timing_is_pal(void);
uint32_t psx_video_timing_generation(void);

void timers_init(void);
uint32_t timers_read(uint32_t addr);
void timers_write(uint32_t addr, uint32_t value);
uint32_t timers_cycles_to_irq(uint32_t mask);
void timers_advance(uint32_t cycles);

#ifdef __cplusplus
}
#endif
#endif
