/* tests/runtime/sample_code.h — a small sample of translated code, written by
 * hand to the translated-code contract: a BIOS (dispatch table, layout
 * record, image descriptor and backend) and a game (rows, word index, code
 * ranges, text image, layout record). The execution core's tests run the
 * dispatcher, interrupt delivery and the escapes through it.
 *
 * BIOS table keys: 0xA0 (a RAM row), kernel window RAM 0x500..0x600 from ROM
 * 0x1FC01000 (rows 0x500 exception handler, 0x540 a function), 0x8000 (a
 * second handler), ROM 0x1FC00180 (BEV handler), 0x1FC00300 (ends the
 * dispatch), shell window RAM 0x30000..0x30100 from ROM 0x1FC02000, run at
 * 0x80030000 (row 0x1FC02000). Game text 0x10000..0x12000 (KSEG0 rows).
 * Compiles as C11. */
#ifndef QV_TESTS_RUNTIME_SAMPLE_CODE_H
#define QV_TESTS_RUNTIME_SAMPLE_CODE_H

#include <stdint.h>

#include "runtime/include/psx_dispatch_layout.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Guest addresses of the sample. */
#define SAMPLE_HALT 0xBFC00300u          /* sets pc 0: the dispatch ends */
#define SAMPLE_BEV_HANDLER 0xBFC00180u
#define SAMPLE_RAM_HANDLER 0x00000500u   /* kernel row */
#define SAMPLE_RAM_HANDLER_RESUME 0x00000508u
#define SAMPLE_KERNEL_FN 0x00000540u     /* kernel row; returns to ra */
#define SAMPLE_KERNEL_ROM 0xBFC01040u    /* the ROM image of SAMPLE_KERNEL_FN */
#define SAMPLE_HANDLER_8000 0x80008000u
#define SAMPLE_SHELL_FN 0x80030000u      /* shell row 0x1FC02000; returns to ra */
#define SAMPLE_GAME_ENTRY 0x80010000u    /* returns to ra */
#define SAMPLE_GAME_POLL 0x80010100u     /* one polling-loop iteration */
#define SAMPLE_GAME_RETURN 0x80010200u   /* jr ra */
#define SAMPLE_GAME_MOVE_SP 0x80010210u  /* sp -= 16, jr ra */
#define SAMPLE_GAME_FIX_SP 0x80010220u   /* sp += 16, continues at itself */
#define SAMPLE_GAME_PC0 0x80010230u      /* ends with pc 0 */
#define SAMPLE_GAME_PC0_MOVE_SP 0x80010240u /* sp -= 8, ends with pc 0 */
#define SAMPLE_GAME_RESUME 0x80010250u   /* sp += 8, jumps to g_sample.resume_to */
#define SAMPLE_GAME_RUNNER 0x80010300u   /* charges g_sample.runner_cycles, then returns to ra */
#define SAMPLE_GAME_HANDLER 0x80011234u  /* an exception handler in game text */
#define SAMPLE_TEXT_BYTES 0x2000u

#define SAMPLE_MAX_DEPTH 4

typedef void (*SampleHook)(CPUState *cpu);

/* What the handlers do at each nesting depth (1 = outermost), and what they
 * saw. */
typedef struct SampleState {
  uint32_t runs_bev, runs_ram, runs_8000, runs_game_handler;
  uint32_t runs_kernel_fn, runs_shell_fn, runs_a0_row, runs_fix_sp, runs_entry;
  int depth;
  uint32_t k0_at_entry;
  uint32_t epc_seen[SAMPLE_MAX_DEPTH + 1];
  uint32_t ack[SAMPLE_MAX_DEPTH + 1];        /* I_STAT lines acknowledged */
  uint32_t charge[SAMPLE_MAX_DEPTH + 1];     /* cycles the handler runs */
  int raise_line[SAMPLE_MAX_DEPTH + 1];      /* -1: none */
  int reenable[SAMPLE_MAX_DEPTH + 1];        /* set IEc and check interrupts */
  SampleHook hook[SAMPLE_MAX_DEPTH + 1];     /* called last, before RFE */
  uint32_t clobber;                          /* written to t3 by every handler */
  uint32_t poll_touch_t1;                    /* the poll loop also changes t1 */
  uint32_t poll_cycles;                      /* cycles per poll iteration */
  uint32_t runner_cycles;
  uint32_t resume_to;
} SampleState;
extern SampleState g_sample;

extern const PsxBiosDispatchLayout sample_psx_bios_layout;
extern const PsxBiosBackend sample_psx_bios_backend;
extern const PsxBiosImage sample_psx_bios_image;
extern const PsxGameDispatchLayout sample_psx_game_layout;
extern const uint8_t sample_text_image[SAMPLE_TEXT_BYTES];

/* Clears g_sample (no acks, no raises, 20-cycle polls). */
void sample_code_reset(void);

#ifdef __cplusplus
}
#endif
#endif
