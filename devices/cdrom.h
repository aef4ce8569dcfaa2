/* devices/cdrom.h — the CD-ROM controller, as the console core sees it.
 *
 * The controller is not built yet: no disc is mounted, no command is
 * answered and nothing is ever scheduled. The registers still read like an
 * idle controller (index bits, parameter FIFO empty and not full), so a
 * guest that probes the drive sees "no answer" rather than a busy drive. */
#ifndef QV_DEVICES_CDROM_H
#define QV_DEVICES_CDROM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Disc speed in force: 1 real speed, 2 or more divides data-read delays,
 * 0 instant. g_game_divisor is taken when the game proper starts. */
extern int32_t g_disc_speed_divisor; /* 1 */
extern int32_t g_game_divisor;       /* 1 */

/* Diagnostics record of the controller's state (cleared before filling). */
typedef struct CdromDebugState {
  uint64_t trace_seq;
  uint8_t index_reg, stat_reg, request_reg, irq_enable, irq_flag, mode_reg;
  uint8_t seek_min, seek_sec, seek_sect;
  uint8_t second_response_cmd, queued_cmd, queued_active, queued_param_count;
  int32_t has_disc;
  int32_t param_count, response_read, response_count;
  int32_t data_fifo_pos, data_available, data_fifo_size;
  int32_t reading, read_min, read_sec, read_sect;
  uint8_t read_cmd, filter_file, filter_channel, cd_muted;
  int32_t read_delay, present_delay;
  int32_t second_response_active, second_response_delay, second_response_phase;
  int32_t speed_divisor;
  uint32_t i_stat;
  int32_t last_lba, last_size;
  uint32_t last_frame;
  uint8_t last_mode, last_have_raw;
  uint64_t read_hold_cycles, read_hold_events; /* reserved, stay 0 */
  uint64_t int1_pended, int1_lost, ring_starved, ring_dropped;
  uint64_t accel_waits, accel_wait_cycles;
  uint8_t held_data_ready;
} CdromDebugState;

/* Register access; addr is the exact byte address 0x1F801800..0x1F801803. */
uint32_t cdrom_read(uint32_t addr);
void cdrom_write(uint32_t addr, uint32_t value);

/* Scheduler contract: cycles to the next event (0 due, 0xFFFFFFFF none or
 * mask bit 2 clear), and the catch-up by elapsed cycles. */
uint32_t cdrom_cycles_to_irq(uint32_t irq_mask);
void cdrom_advance(uint32_t cycles);

/* DMA channel 3. */
int cdrom_dma_ready(void);
uint32_t cdrom_dma_read(void);
uint32_t cdrom_dma_sector_word_count(void);

int cdrom_get_setloc_lba(void); /* negative when no seek target is known */
void cdrom_notify_game_started(void);
CdromDebugState *cdrom_debug_snapshot(CdromDebugState *out); /* NULL gives NULL */

#ifdef __cplusplus
}
#endif
#endif
