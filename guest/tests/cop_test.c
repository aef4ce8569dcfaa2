/* guest/tests/cop_test.c — coprocessor instructions the console refuses
 * raise its exceptions, which reach a program through the A0 table's
 * unresolved-exception entry: COP1 and COP3 instructions (the PlayStation
 * has neither coprocessor) give coprocessor unusable (code 11) with the
 * coprocessor's number in Cause bits 28-29 while its usable bit in SR is
 * clear; COP0's loads and stores (LWC0, SWC0) give coprocessor unusable for
 * coprocessor 0 while SR.CU0 is clear and do nothing once it is set; a COP0
 * command the CPU lacks (TLBR, 0x43E00000) does nothing; the GTE's
 * instructions give coprocessor unusable for coprocessor 2 while SR.CU2 is
 * clear and run normally once it is set.
 *
 * The program's handler records Cause and EPC and resumes past the refused
 * instruction, or, for one in the delay slot of a JR RA (Cause.BD set, EPC
 * naming the JR), at the return address the JR would have taken. Every case
 * prints what the handler saw. */
#include "bios_abi.h"
#include "psxbios.h"
#include "testlib.h"

uint32_t cop_mfc1(void);
uint32_t cop_lwc3(uint32_t address);
uint32_t cop_tlbr(void);
uint32_t cop_mtc2(uint32_t value);
uint32_t cop_rtps(void);
uint32_t cop_mfc1_slot(void);
uint32_t cop_mtc2_slot(uint32_t value);
uint32_t cop_cop0_cmd(void);
uint32_t cop_lwc0(uint32_t address);
uint32_t cop_swc0(uint32_t address);
extern const uint32_t cop_sites[10];

#define SR_CU0 0x10000000u
#define SR_CU1 0x20000000u
#define SR_CU2 0x40000000u
#define CAUSE_BD 0x80000000u
#define EXC_CPU 11u
#define UNTOUCHED 0x600Du

static volatile uint32_t s_hits, s_cause, s_epc;
static uint32_t s_word = 0x12345678u;

static volatile uint32_t *low_word(uint32_t address) { return (volatile uint32_t *)address; }

static uint32_t cop0_cause(void) {
  uint32_t v;
  __asm__ volatile("mfc0 %0, $13\n\tnop" : "=r"(v));
  return v;
}

static uint32_t cop0_epc(void) {
  uint32_t v;
  __asm__ volatile("mfc0 %0, $14\n\tnop" : "=r"(v));
  return v;
}

static uint32_t gte_ir1(void) {
  uint32_t v;
  __asm__ volatile("mfc2 %0, $9\n\tnop" : "=r"(v));
  return v;
}

/* Runs inside the kernel's exception handler, interrupts off. */
static void on_unresolved(void) {
  s_hits++;
  s_cause = cop0_cause();
  s_epc = cop0_epc();
  const uint32_t tcb = *low_word(*low_word(BIOS_VAR_PCB));
  if (s_cause & CAUSE_BD) *low_word(tcb + BIOS_TCB_EPC) = *low_word(tcb + BIOS_TCB_REGS + 4u * 31u);
  else *low_word(tcb + BIOS_TCB_EPC) += 4;
}

static void forget(void) { s_hits = s_cause = s_epc = 0; }

/* An instruction the console passes over: no exception, v0 untouched. */
static void expect_nothing(const char *what, uint32_t returned) {
  printf("%s: v0 %08X, %u exception(s)\n", what, (unsigned)returned, (unsigned)s_hits);
  check_u32("no exception", s_hits, 0);
  check_u32("the instruction wrote nothing", returned, UNTOUCHED);
}

static void expect(const char *what, uint32_t returned, uint32_t code, uint32_t cop, uint32_t slot, uint32_t site) {
  printf("%s: v0 %08X, %u exception(s), cause %08X (code %u, coprocessor %u, BD %u) EPC %08X\n", what,
         (unsigned)returned, (unsigned)s_hits, (unsigned)s_cause, (unsigned)((s_cause >> 2) & 0x1F),
         (unsigned)((s_cause >> 28) & 3), (unsigned)(s_cause >> 31), (unsigned)s_epc);
  check_u32("the handler ran once", s_hits, 1);
  check_u32("exception code", (s_cause >> 2) & 0x1F, code);
  check_u32("coprocessor number", (s_cause >> 28) & 3, cop);
  check_u32("branch delay bit", s_cause >> 31, slot);
  check_u32("EPC", s_epc, site);
  check_u32("the refused instruction wrote nothing", returned, UNTOUCHED);
}

int main(void) {
  test_begin("cop");
  volatile uint32_t *entry = low_word(BIOS_A0_TABLE + 4u * BIOS_A0_UNRESOLVED_EXCEPTION);
  const uint32_t bios_default = *entry;
  *entry = (uint32_t)on_unresolved;
  const uint32_t sr = test_get_sr() & ~(SR_CU0 | SR_CU1 | SR_CU2);
  test_set_sr(sr);

  forget();
  expect("MFC1", cop_mfc1(), EXC_CPU, 1, 0, cop_sites[0]);
  forget();
  expect("LWC3", cop_lwc3((uint32_t)&s_word), EXC_CPU, 3, 0, cop_sites[1]);
  forget();
  expect_nothing("TLBR", cop_tlbr());
  forget();
  expect_nothing("COP0 command 0x1E00000", cop_cop0_cmd());
  forget();
  expect("LWC0 with CU0 clear", cop_lwc0((uint32_t)&s_word), EXC_CPU, 0, 0, cop_sites[8]);
  forget();
  expect("SWC0 with CU0 clear", cop_swc0((uint32_t)&s_word), EXC_CPU, 0, 0, cop_sites[9]);
  check_u32("SWC0 stored nothing", s_word, 0x12345678u);
  test_set_sr(sr | SR_CU0);
  forget();
  expect_nothing("LWC0 with CU0 set", cop_lwc0((uint32_t)&s_word));
  forget();
  expect_nothing("SWC0 with CU0 set", cop_swc0((uint32_t)&s_word));
  check_u32("SWC0 stored nothing", s_word, 0x12345678u);
  test_set_sr(sr);
  forget();
  expect("MTC2 with the GTE off", cop_mtc2(0x555), EXC_CPU, 2, 0, cop_sites[3]);
  forget();
  expect("RTPS with the GTE off", cop_rtps(), EXC_CPU, 2, 0, cop_sites[4]);
  forget();
  expect("MFC1 in a delay slot", cop_mfc1_slot(), EXC_CPU, 1, 1, cop_sites[5]);
  forget();
  expect("MTC2 in a delay slot with the GTE off", cop_mtc2_slot(0x666), EXC_CPU, 2, 1, cop_sites[6]);

  /* Enabled, the GTE takes the moves; the exception's return restored SR. */
  check_u32("SR after the exceptions", test_get_sr(), sr);
  test_set_sr(sr | SR_CU2);
  forget();
  cop_mtc2(0x321);
  const uint32_t plain = gte_ir1();
  cop_mtc2_slot(0x432);
  const uint32_t slot = gte_ir1();
  printf("GTE on: IR1 %08X after MTC2, %08X after MTC2 in a delay slot, %u exception(s)\n", (unsigned)plain,
         (unsigned)slot, (unsigned)s_hits);
  check_u32("no exception with the GTE on", s_hits, 0);
  check_u32("MTC2 reaches IR1", plain, 0x321);
  check_u32("MTC2 in a delay slot reaches IR1", slot, 0x432);

  test_set_sr(sr);
  *entry = bios_default;
  return test_end();
}
