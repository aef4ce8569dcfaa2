/* tests/runtime/sample_code.c — the hand-written sample of translated code
 * (see sample_code.h). Every function follows the contract: it counts itself
 * in g_psx_cyc_bb_defer, honours a resume pc, charges through the inline
 * cycle routines, ends each block with a flush and an interrupt check at
 * the address where execution continues, and leaves that address in pc. */
#include "tests/runtime/sample_code.h"

#include <string.h>

#include "runtime/include/psx_interrupts.h"

SampleState g_sample;

#define REG_T0 8
#define REG_T1 9
#define REG_T3 11
#define REG_K0 26
#define REG_SP 29
#define REG_RA 31
#define I_STAT_ADDR 0x1F801070u

void sample_code_reset(void) {
  memset(&g_sample, 0, sizeof g_sample);
  for (int i = 0; i <= SAMPLE_MAX_DEPTH; ++i) g_sample.raise_line[i] = -1;
  g_sample.poll_cycles = 20;
}

/* Every caller pairs this with psx_cyc_bb_defer_end() before it returns. The pc stays 0 until the
   function stores where execution goes on. */
static void enter(CPUState *cpu) {
  g_psx_cyc_bb_defer++;
  cpu->pc = 0u;
}

/* jr ra; nop */
static void return_to_ra(CPUState *cpu) {
  /* Read once before the interrupt check, so the address checked and the address left in pc agree
     even if code run by the check changes ra. */
  const uint32_t bt = cpu->gpr[REG_RA];
  /* The mask has one bit per register: bit 31 is the ra that jr reads, built the same way as 1u <<
     REG_K0 in handler_body. */
  psx_cyc_step(cpu, 0x80000000u);
  psx_cyc_step(cpu, 0x00000001u);
  psx_cyc_batch_flush();
  psx_check_interrupts_at(cpu, bt);
  cpu->pc = bt;
}

/* The exception handlers: acknowledge, run, optionally re-enable and check
 * (nested delivery), then mfc0 k0, EPC; jr k0; rfe. */
static void handler_body(CPUState *cpu, uint32_t *runs, uint32_t resume_label) {
  enter(cpu);
  const int depth = ++g_sample.depth;
  /* Deeper nesting than the arrays hold reuses the last slot: a fifth nested run has depth 5 but d
     = 4. Slot 0 is not used here, since depth is at least 1 after the increment. */
  const int d = depth <= SAMPLE_MAX_DEPTH ? depth : SAMPLE_MAX_DEPTH;
  ++*runs;
  /* Taken only in the outermost run and before k0 is overwritten with EPC below, so it shows the
     interrupted code's value. */
  if (depth == 1) g_sample.k0_at_entry = cpu->gpr[REG_K0];
  g_sample.epc_seen[d] = cpu->cop0[PSX_COP0_EPC];
  cpu->gpr[REG_T3] = g_sample.clobber;
  if (g_sample.ack[d]) cpu->write_word(I_STAT_ADDR, ~g_sample.ack[d] & 0x7FFu);
  if (g_sample.charge[d]) {
    psx_cyc_charge(g_sample.charge[d]);
    psx_cyc_batch_flush();
  }
  if (g_sample.raise_line[d] >= 0) psx_irq_raise((uint32_t)g_sample.raise_line[d], 0);
  if (g_sample.reenable[d]) {
    /* Exception entry cleared the enable bit, so without this the check below could not deliver a
       nested interrupt. The line raised just above is then a candidate for delivery at
       resume_label. */
    cpu->cop0[PSX_COP0_SR] |= 1u;
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, resume_label);
  }
  if (g_sample.hook[d]) g_sample.hook[d](cpu);
  cpu->gpr[REG_K0] = cpu->cop0[PSX_COP0_EPC];
  const uint32_t bt = cpu->gpr[REG_K0];
  psx_cyc_step(cpu, 1u << REG_K0);
  {
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    /* RFE pops the mode stack: bits 5..2 move down to 3..0 and bits 5..4 keep their value, so
       0x404 becomes 0x401. This has to precede the final check, which then sees the restored
       enable bit. */
    cpu->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  }
  (void)psx_rfe_mark_escape();
  /* Lowered before the check at the return address, so an interrupt taken there counts as a fresh
     outermost run and uses the settings for depth 1. */
  --g_sample.depth;
  psx_cyc_batch_flush();
  psx_check_interrupts_at(cpu, bt);
  cpu->pc = bt;
  psx_cyc_bb_defer_end();
}

/* The handlers share one body and differ in the counter they bump and the resume label, which lies
   8 bytes past each entry. */
static void sample_func_1FC00180(CPUState *cpu) { handler_body(cpu, &g_sample.runs_bev, 0xBFC00188u); }
static void sample_func_00000500(CPUState *cpu) {
  handler_body(cpu, &g_sample.runs_ram, SAMPLE_RAM_HANDLER_RESUME);
}
static void sample_func_00008000(CPUState *cpu) { handler_body(cpu, &g_sample.runs_8000, 0x80008008u); }
static void func_80011234(CPUState *cpu) { handler_body(cpu, &g_sample.runs_game_handler, 0x8001123Cu); }

static void sample_func_1FC00300(CPUState *cpu) {
  enter(cpu);
  cpu->pc = 0u;
  psx_cyc_bb_defer_end();
}

static void sample_func_000000A0(CPUState *cpu) {
  enter(cpu);
  ++g_sample.runs_a0_row;
  return_to_ra(cpu);
  psx_cyc_bb_defer_end();
}

static void sample_func_00000540(CPUState *cpu) {
  enter(cpu);
  ++g_sample.runs_kernel_fn;
  return_to_ra(cpu);
  psx_cyc_bb_defer_end();
}

static void sample_func_1FC02000(CPUState *cpu) {
  enter(cpu);
  ++g_sample.runs_shell_fn;
  return_to_ra(cpu);
  psx_cyc_bb_defer_end();
}

static void func_80010000(CPUState *cpu) {
  enter(cpu);
  ++g_sample.runs_entry;
  return_to_ra(cpu);
  psx_cyc_bb_defer_end();
}

/* loop: addiu t0, t0, -1; bnez t0, loop — one iteration per call. */
static void func_80010100(CPUState *cpu) {
  enter(cpu);
  psx_cyc_charge(g_sample.poll_cycles);
  /* Expects t0 of at least 1, since 0 would wrap to 0xFFFFFFFF. With t0 = 3, two calls leave pc at
     the loop head and the third goes to ra. The decrement comes before the interrupt check, so an
     iteration already done is not repeated after the handler returns. */
  cpu->gpr[REG_T0] -= 1u;
  if (g_sample.poll_touch_t1) cpu->gpr[REG_T1] += 1u;
  psx_cyc_batch_flush();
  if (cpu->gpr[REG_T0] != 0u) {
    psx_check_interrupts_at(cpu, SAMPLE_GAME_POLL);
    cpu->pc = SAMPLE_GAME_POLL;
  } else {
    const uint32_t bt = cpu->gpr[REG_RA];
    psx_check_interrupts_at(cpu, bt);
    cpu->pc = bt;
  }
  psx_cyc_bb_defer_end();
}

static void func_80010200(CPUState *cpu) {
  enter(cpu);
  return_to_ra(cpu);
  psx_cyc_bb_defer_end();
}

static void func_80010210(CPUState *cpu) {
  enter(cpu);
  cpu->gpr[REG_SP] -= 16u;
  return_to_ra(cpu);
  psx_cyc_bb_defer_end();
}

static void func_80010220(CPUState *cpu) {
  enter(cpu);
  ++g_sample.runs_fix_sp;
  cpu->gpr[REG_SP] += 16u;
  psx_cyc_batch_flush();
  psx_check_interrupts_at(cpu, SAMPLE_GAME_FIX_SP);
  /* Each dispatch adds 16 to sp and comes straight back here. One pass undoes func_80010210; the
     function itself has no exit from the loop. */
  cpu->pc = SAMPLE_GAME_FIX_SP;
  psx_cyc_bb_defer_end();
}

static void func_80010230(CPUState *cpu) {
  enter(cpu);
  cpu->pc = 0u;
  psx_cyc_bb_defer_end();
}

static void func_80010240(CPUState *cpu) {
  enter(cpu);
  cpu->gpr[REG_SP] -= 8u;
  cpu->pc = 0u;
  psx_cyc_bb_defer_end();
}

static void func_80010250(CPUState *cpu) {
  enter(cpu);
  cpu->gpr[REG_SP] += 8u;
  psx_cyc_batch_flush();
  /* sample_code_reset leaves resume_to at 0, so a test must set it before this runs; a pc of 0
     would end the dispatch instead. */
  psx_check_interrupts_at(cpu, g_sample.resume_to);
  cpu->pc = g_sample.resume_to;
  psx_cyc_bb_defer_end();
}

static void func_80010300(CPUState *cpu) {
  enter(cpu);
  uint32_t left = g_sample.runner_cycles;
  while (left) {
    /* Long runs are charged and flushed in pieces of at most 4096 cycles: 10000 goes as 4096, 4096
       and 1808. Interrupts are checked only once, in return_to_ra, after all the cycles have
       passed. */
    const uint32_t n = left > 4096u ? 4096u : left;
    psx_cyc_charge(n);
    psx_cyc_batch_flush();
    left -= n;
  }
  return_to_ra(cpu);
  psx_cyc_bb_defer_end();
}

/* ---- BIOS ------------------------------------------------------------------ */

static const BiosDispatchEntry dispatch_table[] = {
    {0x000000A0u, 0u, sample_func_000000A0}, {0x00000500u, 0u, sample_func_00000500},
    {0x00000540u, 0u, sample_func_00000540}, {0x00008000u, 0u, sample_func_00008000},
    {0x1FC00180u, 0u, sample_func_1FC00180}, {0x1FC00300u, 0u, sample_func_1FC00300},
    {0x1FC02000u, 0u, sample_func_1FC02000},
};

/* The two bodies meet at 0x540 and together fill the kernel window 0x500..0x600. The backend
   record states their count as a literal 2u, which must change with this table. */
static const BiosKernelBody kernel_bodies[] = {{0x500u, 0x500u, 0x540u}, {0x540u, 0x540u, 0x600u}};

const PsxBiosImage sample_psx_bios_image = {
    0x500u, 0x600u, 0x1000u, 0x30000u, 0u, 0x80000u, 0u, 0u, "", "SAMPLE", 0u,
};

static void sample_psx_dispatch(CPUState *cpu, uint32_t pc) {
  /* Both entry points select the sample's layout on every call, so one installed elsewhere does
     not stay in force. They differ only in the return address: this one passes 0. */
  g_psx_bios_layout = &sample_psx_bios_layout;
  psx_dispatch_impl(cpu, pc, 0u);
}

static void sample_psx_dispatch_call(CPUState *cpu, uint32_t pc, uint32_t ra) {
  g_psx_bios_layout = &sample_psx_bios_layout;
  psx_dispatch_impl(cpu, pc, ra);
}

const PsxBiosBackend sample_psx_bios_backend = {
    &sample_psx_bios_image, sample_psx_dispatch, sample_psx_dispatch_call, kernel_bodies, 2u, 0, 0u,
};

const PsxBiosDispatchLayout sample_psx_bios_layout = {
    sizeof(PsxBiosDispatchLayout),
    PSX_DISPATCH_LAYOUT_VERSION,
    dispatch_table,
    sizeof dispatch_table / sizeof dispatch_table[0],
    0x500u,
    0x600u,
    0x1FC01000u,
    0x30000u,
    0x100u,
    0x1FC02000u,
    0x80030000u,
    &sample_psx_bios_backend,
};

/* ---- Game ------------------------------------------------------------------ */

static const GameCodeRange game_ranges[] = {
    {0x80010000u, 0x10u}, {0x80010100u, 0x10u}, {0x80010200u, 0x8u}, {0x80010210u, 0x8u},
    {0x80010220u, 0x8u},  {0x80010230u, 0x8u},  {0x80010240u, 0x8u}, {0x80010250u, 0x8u},
    {0x80010300u, 0x10u}, {0x80011234u, 0x20u},
};

/* The third field equals the position of the same address in game_ranges, so the two tables must
   keep one order. The closing zero row is not part of the 10 rows the layout record states. */
static const GameDispatchEntry game_rows[] = {
    {0x80010000u, 0u, 0u, 1u, func_80010000}, {0x80010100u, 0u, 1u, 1u, func_80010100},
    {0x80010200u, 0u, 2u, 1u, func_80010200}, {0x80010210u, 0u, 3u, 1u, func_80010210},
    {0x80010220u, 0u, 4u, 1u, func_80010220}, {0x80010230u, 0u, 5u, 1u, func_80010230},
    {0x80010240u, 0u, 6u, 1u, func_80010240}, {0x80010250u, 0u, 7u, 1u, func_80010250},
    {0x80010300u, 0u, 8u, 1u, func_80010300}, {0x80011234u, 0u, 9u, 1u, func_80011234},
    {0u, 0u, 0u, 0u, 0},
};

#define GAME_INDEX_SPAN 0x1234u
/* One slot per word from 0x10000 up to and including the last row: 0x1234 / 4 is 1165, and the
   extra slot makes that index valid. */
static uint16_t game_index[GAME_INDEX_SPAN / 4u + 1u];

const uint8_t sample_text_image[SAMPLE_TEXT_BYTES];

const PsxGameDispatchLayout sample_psx_game_layout = {
    sizeof(PsxGameDispatchLayout),
    PSX_DISPATCH_LAYOUT_VERSION,
    "sample",
    game_rows,
    10u,
    10u,
    game_index,
    0,
    0x10000u,
    GAME_INDEX_SPAN,
    game_ranges,
    10u,
    0x10000u,
    SAMPLE_TEXT_BYTES,
    sample_text_image,
    0x10000u,
    SAMPLE_TEXT_BYTES,
    SAMPLE_GAME_ENTRY,
};

/* The word index, as the generator writes it: row n + 1 at each row's word. */
__attribute__((constructor)) static void sample_game_init(void) {
  /* Rows are stored as n + 1 so that 0 can mean no row at that word. Row 9 at 0x80011234 masks to
     0x11234, gives offset 0x1234 and slot 1165, and stores 10. As a constructor this runs before
     main, so the index is filled before a test can dispatch. */
  for (uint16_t i = 0; i < 10u; ++i) game_index[((game_rows[i].pc & 0x1FFFFFFFu) - 0x10000u) / 4u] = (uint16_t)(i + 1u);
  g_psx_cps_mode = 1;
}
