/* runtime/include/psx_guest_tty.h — guest TTY and segment-miss recorders.
 *
 * The TTY keeps the last 64 KiB the guest printed and logs it line by line
 * ("tty: %s", lines cut at 256 characters). The segment-miss recorder notes
 * dispatches whose code was found only under another segment alias (KUSEG,
 * KSEG0, KSEG1) of the same physical address. Compiles as C11 and C++. */
#ifndef PSX_GUEST_TTY_H
#define PSX_GUEST_TTY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_GUEST_TTY_RING 65536u
#define PSX_GUEST_TTY_LINE 256u
#define PSX_SEGMENT_MISS_RING 4096u
#define PSX_SEGMENT_MISS_UNIQUE 1024u

void psx_guest_tty_putchar(uint32_t c);
uint64_t psx_guest_tty_snapshot(char *buf, uint64_t size, uint64_t *total);
void psx_guest_tty_reset(void);

typedef struct PsxSegmentMiss {
  uint64_t seq;
  uint32_t addr;
  uint32_t home;
  uint32_t ra;
  uint32_t sp;
  uint32_t frame;
  uint32_t kind; /* 1 BIOS tables, 0 game */
} PsxSegmentMiss;

typedef int (*PsxAddrPredicate)(uint32_t addr);

void psx_segment_miss_record_kind(uint32_t addr, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame,
                                  uint32_t kind);
void psx_segment_miss_record(uint32_t addr, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame);
uint32_t psx_segment_miss_note(uint32_t addr, PsxAddrPredicate pred, uint32_t ra, uint32_t sp, uint32_t frame);
uint32_t psx_segment_miss_home(uint32_t addr, PsxAddrPredicate pred);
uint64_t psx_segment_miss_total(void);
uint32_t psx_segment_miss_unique(void);
void psx_segment_miss_get(PsxSegmentMiss *out, uint32_t index);
const char *psx_segment_miss_kind_name(uint32_t kind);
uint32_t psx_segment_miss_summary(uint32_t *addrs, uint32_t *homes, uint64_t *counts, uint32_t *kinds,
                                  uint32_t max);
void psx_segment_miss_reset(void);

#ifdef __cplusplus
}
#endif
#endif
