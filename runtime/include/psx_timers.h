/* runtime/include/psx_timers.h — root counters and video timing.
 *
 * Video timing holds the frame and line lengths of the current standard
 * (NTSC at start-up); the GPU switches it with psx_video_timing_set_pal.
 * The three 16-bit root counters (0x1F801100..0x1F80112F) count the system
 * clock, the dot clock (counter 0, 5 cycles a tick), the line clock
 * (counter 1, one tick per scanline) or the system clock / 8 (counter 2),
 * and raise lines 4 to 6 on target or wrap, in pulse or toggle mode, once or
 * repeatedly. The device scheduler advances them in exact cycle steps.
 * Compiles as C11 and C++. */
#ifndef PSX_TIMERS_H
#define PSX_TIMERS_H

#include <stddef.h>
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
/* While no counter can interrupt and the counters are not eager,
 * timers_cycles_to_irq answers PSX_CYCLES_NONE and timers_advance only keeps
 * its cycles to be counted when something looks (runtime/clock/timers_state.h,
 * which the scheduler's fast form reads instead of the calls). */
void timers_advance(uint32_t cycles);
/* Tests and benchmarks: 1 counts at every advance (the reference form), 0
 * (the default) leaves the cycles of advances no counter can interrupt in to
 * be counted when something looks. */
void timers_set_eager(int eager);

/* Copies of the three counters and their prescaler remainders; any array
 * may be null. */
void timers_get_snapshot(uint16_t counts[3], uint32_t modes[3], uint16_t targets[3], uint32_t toggles[3],
                         uint32_t remainders[3]);
void timers_set_snapshot(const uint16_t counts[3], const uint32_t modes[3], const uint16_t targets[3],
                         const uint32_t toggles[3], const uint32_t remainders[3]);
/* Counter n's fields (any pointer may be null); n above 2 does nothing. */
void timers_get_debug(uint32_t n, uint32_t *count, uint32_t *target, uint32_t *mode, uint64_t *fired);
/* The older tick operation (nothing calls it): counter 1 on the line clock
 * advances a frame of lines, counter 0 on the dot clock stays, the others
 * advance n ticks (n / 8 on counter 2's divided clock). */
void timers_tick(uint32_t n);

/* Snapshot section 5 (48 bytes). */
#define PSX_TIMERS_SNAPSHOT_BYTES 48u
size_t timers_snapshot_bytes(void);
size_t timers_snapshot_write(uint8_t *out, size_t cap);
int timers_snapshot_validate(const uint8_t *in, size_t len);
int timers_snapshot_read(const uint8_t *in, size_t len);

#ifdef __cplusplus
}
#endif
#endif
