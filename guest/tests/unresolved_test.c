/* guest/tests/unresolved_test.c — exceptions the kernel does not resolve
 * itself reach A0:40 through the A0 table, so a program that puts its own
 * function there gets control, as on the console.
 *
 * The program's handler records Cause, EPC and BadVaddr, moves the EPC saved
 * in the current TCB past the faulting instruction and returns; the kernel
 * then resumes there. Triggers: a misaligned word load (address error on a
 * load, code 4), a misaligned half-word store (address error on a store,
 * code 5) and an undefined opcode (reserved instruction, code 10). Each
 * prints what the handler saw. The runtime cannot produce a bus error (its
 * guest accesses never fail), so none is tried. */
#include "bios_abi.h"
#include "psxbios.h"
#include "testlib.h"

#define EXC_ADEL 4u
#define EXC_ADES 5u
#define EXC_RESERVED 10u

uint32_t unr_load_word(uint32_t address, uint32_t keep);
void unr_store_half(uint32_t address, uint32_t value);
void unr_reserved(void);
extern const uint32_t unr_sites[3];

static volatile uint32_t s_hits, s_cause, s_epc, s_badvaddr;
static volatile uint32_t s_words[2] = {0x11223344u, 0x55667788u};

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

static uint32_t cop0_badvaddr(void) {
  uint32_t v;
  __asm__ volatile("mfc0 %0, $8\n\tnop" : "=r"(v));
  return v;
}

static volatile uint32_t *low_word(uint32_t address) { return (volatile uint32_t *)address; }

/* Runs inside the kernel's exception handler, interrupts off. */
static void on_unresolved(void) {
  s_hits++;
  s_cause = cop0_cause();
  s_epc = cop0_epc();
  s_badvaddr = cop0_badvaddr();
  uint32_t tcb = *low_word(*low_word(BIOS_VAR_PCB));
  *low_word(tcb + BIOS_TCB_EPC) += 4;
}

static void forget(void) { s_hits = s_cause = s_epc = s_badvaddr = 0; }

static void report(const char *what) {
  printf("%s: cause %08X (code %u) EPC %08X BadVaddr %08X\n", what, (unsigned)s_cause,
         (unsigned)((s_cause >> 2) & 0x1F), (unsigned)s_epc, (unsigned)s_badvaddr);
}

static void check_seen(uint32_t code, uint32_t site) {
  check_u32("the handler ran once", s_hits, 1);
  check_u32("exception code", (s_cause >> 2) & 0x1F, code);
  check_u32("not in a delay slot", s_cause >> 31, 0);
  check_u32("EPC is the faulting instruction", s_epc, site);
}

static void test_misaligned_load(void) {
  uint32_t address = (uint32_t)&s_words[0] + 1;
  forget();
  printf("misaligned load of %08X at %08X\n", (unsigned)address, (unsigned)unr_sites[0]);
  uint32_t got = unr_load_word(address, 0xCAFEF00Du);
  report("misaligned load");
  check_seen(EXC_ADEL, unr_sites[0]);
  check_u32("BadVaddr is the load address", s_badvaddr, address);
  check_u32("the faulting load leaves its register", got, 0xCAFEF00Du);
}

static void test_misaligned_store(void) {
  uint32_t address = (uint32_t)&s_words[1] + 1;
  forget();
  printf("misaligned store to %08X at %08X\n", (unsigned)address, (unsigned)unr_sites[1]);
  unr_store_half(address, 0xBEEF);
  report("misaligned store");
  check_seen(EXC_ADES, unr_sites[1]);
  check_u32("BadVaddr is the store address", s_badvaddr, address);
  check_u32("the faulting store writes nothing", s_words[1], 0x55667788u);
}

static void test_reserved_instruction(void) {
  forget();
  printf("reserved instruction at %08X\n", (unsigned)unr_sites[2]);
  unr_reserved();
  report("reserved instruction");
  check_seen(EXC_RESERVED, unr_sites[2]);
}

int main(void) {
  test_begin("unresolved");
  volatile uint32_t *entry = low_word(BIOS_A0_TABLE + 4u * BIOS_A0_UNRESOLVED_EXCEPTION);
  uint32_t bios_default = *entry;
  *entry = (uint32_t)on_unresolved;
  test_misaligned_load();
  test_misaligned_store();
  test_reserved_instruction();
  *entry = bios_default;
  return test_end();
}
