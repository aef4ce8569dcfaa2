/* dyncode/dispatch/xprobe.h — the boundary probe of guest calls that shard code
 * makes through the dispatcher, its per-frame summary and detail rings, the
 * dispatch-site reports and the interpreter's log marker. */
#ifndef QV_DYNCODE_XPROBE_H
#define QV_DYNCODE_XPROBE_H

#include <stddef.h>
#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/interp/interp_logs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One closed frame of watched crossings. */
typedef struct XprobeSummary {
  uint32_t frame, crossings, a954;
  int32_t depth_max;
  uint32_t stk_max_kb;
  uint64_t cycles; /* from the frame's first crossing to its close */
} XprobeSummary;

/* One watched crossing (operation 6, site 20 at entry and 21 at exit). */
typedef struct XprobeDetail {
  uint32_t frame;
  uint64_t cycle;
  uint32_t src, tgt, data, sp, ra, stk_kb, i_stat, i_mask;
  uint16_t depth;
  uint8_t op, site;
} XprobeDetail;

#define XPROBE_SUMMARY_RING 512u
#define XPROBE_DETAIL_RING 16384u
#define XPROBE_WATCH_MAX 32

extern XprobeSummary g_xsum[XPROBE_SUMMARY_RING];
extern uint64_t g_xsum_seq;
extern XprobeDetail g_xdet[XPROBE_DETAIL_RING];
extern uint64_t g_xdet_seq;
extern int g_xprobe_frame_trip;

/* The interpreter's log marker writes the instruction record of
 * dyncode/interp/interp_logs.h. */

/* phase 0 before, 1 after a guest call made from shard code. */
void dirty_ram_xprobe_call_note(CPUState *cpu, uint32_t target, uint32_t return_address, int phase);
void dirty_ram_xprobe_arm(int frame_trip, int stk_kb, int warmup);
void dirty_ram_xprobe_watch_set(const char *text);
int dirty_ram_xprobe_watch_get(int index, uint32_t *out);
int dirty_ram_xprobe_watch_count(void);
int dirty_ram_xprobe_json(char *buffer, int size);
int dirty_ram_re954_json(char *buffer, int size);
int site_json(char *buffer, int size, const char *name, const DirtyRamSiteRecord *record);
void dirty_ram_log_marker(uint32_t a, uint32_t value, int kind);
void dirty_ram_xprobe_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
