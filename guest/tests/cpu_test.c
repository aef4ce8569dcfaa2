/* guest/tests/cpu_test.c — CPU instruction classes: ALU and shifts,
 * immediates, multiply and divide (divide by zero, 0x80000000 / -1), byte,
 * half and word loads and stores, LWL/LWR/SWL/SWR at every alignment,
 * branches with their delay slots, branch-and-link, J/JAL/JALR/JR. Each
 * instruction runs in its own assembly function (cpu_ops.S). Overflow traps
 * are not provoked: the machine stops on them. */
#include "psxbios.h"
#include "testlib.h"

/* Operands arrive as ordinary arguments and results come back as a return value, so the case
   tables can hold pointers to the assembly routines. An OpHiLo routine returns two words instead:
   HI in out[0] and LO in out[1], the order run_muldiv compares them in. */
typedef uint32_t (*Op2)(uint32_t, uint32_t);
typedef uint32_t (*Op1)(uint32_t);
typedef void (*OpHiLo)(uint32_t, uint32_t, uint32_t out[2]);

/* The macros supply their own semicolons, which is why the declarations below stand in a row
   without separators. */
#define DECL2(n) uint32_t n(uint32_t, uint32_t);
#define DECL1(n) uint32_t n(uint32_t);
DECL2(op_addu) DECL2(op_subu) DECL2(op_add) DECL2(op_sub) DECL2(op_and) DECL2(op_or)
DECL2(op_xor) DECL2(op_nor) DECL2(op_slt) DECL2(op_sltu) DECL2(op_sllv) DECL2(op_srlv)
DECL2(op_srav) DECL2(op_mthi_mtlo) DECL2(op_beq) DECL2(op_bne) DECL2(op_lwl) DECL2(op_lwr)
DECL1(op_addiu_m1) DECL1(op_addi_7fff) DECL1(op_andi_ff0f) DECL1(op_ori_8001)
DECL1(op_xori_ffff) DECL1(op_slti_m5) DECL1(op_sltiu_m1) DECL1(op_lui_8765) DECL1(op_sll_4)
DECL1(op_srl_31) DECL1(op_sra_8) DECL1(op_blez) DECL1(op_bgtz) DECL1(op_bltz) DECL1(op_bgez)
DECL1(op_bltzal) DECL1(op_bgezal) DECL1(op_lb) DECL1(op_lbu) DECL1(op_lh) DECL1(op_lhu)
DECL1(op_lw) DECL1(op_lw_minus4) DECL1(op_loop_sum)
void op_mult(uint32_t, uint32_t, uint32_t out[2]);
void op_multu(uint32_t, uint32_t, uint32_t out[2]);
void op_div(uint32_t, uint32_t, uint32_t out[2]);
void op_divu(uint32_t, uint32_t, uint32_t out[2]);
void op_sb(uint32_t addr, uint32_t v);
void op_sh(uint32_t addr, uint32_t v);
void op_sw(uint32_t addr, uint32_t v);
void op_swl(uint32_t addr, uint32_t v);
void op_swr(uint32_t addr, uint32_t v);
uint32_t op_j(void);
uint32_t op_jal_jalr(void);
uint32_t op_jr_delay(void);

typedef struct {
  const char *name;
  Op2 op;
  uint32_t a, b, want;
} Case2;

/* ADD and SUB trap on signed overflow, so their operands stop just short of it: 0x7FFFFFFE + 1 is
   the largest positive result and 0x80000001 - 1 the most negative. ADDU and SUBU wrap instead:
   0xFFFFFFFF + 2 keeps the low 32 bits, 1. Variable shifts use the low five bits of b, so 33
   shifts by 1 and 32 by 0. */
static const Case2 k_alu[] = {
    {"addu wraps", op_addu, 0xFFFFFFFF, 2, 0x00000001},
    {"subu wraps", op_subu, 1, 2, 0xFFFFFFFF},
    {"add without overflow", op_add, 0x7FFFFFFE, 1, 0x7FFFFFFF},
    {"add negative", op_add, 0xFFFFFFF0, 0xFFFFFFF0, 0xFFFFFFE0},
    {"sub without overflow", op_sub, 0x80000001, 1, 0x80000000},
    {"and", op_and, 0xF0F0F0F0, 0x3C3C3C3C, 0x30303030},
    {"or", op_or, 0xF0F0F0F0, 0x0F000001, 0xFFF0F0F1},
    {"xor", op_xor, 0xFFFF0000, 0x0FF00FF0, 0xF00F0FF0},
    {"nor", op_nor, 0xF0F0F0F0, 0x0000FFFF, 0x0F0F0000},
    {"slt signed less", op_slt, 0xFFFFFFFF, 0, 1},
    {"slt signed not less", op_slt, 0, 0xFFFFFFFF, 0},
    {"sltu unsigned", op_sltu, 0, 0xFFFFFFFF, 1},
    {"sltu equal", op_sltu, 5, 5, 0},
    {"sllv uses 5 bits", op_sllv, 0x00000003, 33, 0x00000006},
    {"srlv logical", op_srlv, 0x80000000, 31, 0x00000001},
    {"srav arithmetic", op_srav, 0x80000000, 4, 0xF8000000},
    {"srav by 0", op_srav, 0x12345678, 32, 0x12345678},
};

/* The immediate or shift amount is encoded in the instruction, so a row carries just the register
   operand. */
typedef struct {
  const char *name;
  Op1 op;
  uint32_t a, want;
} Case1;

/* ANDI, ORI and XORI zero-extend their immediate; ADDIU, ADDI, SLTI and SLTIU sign-extend it.
   SLTIU then compares unsigned, so an immediate of -1 acts as 0xFFFFFFFF: 0xFFFFFFFE is below it
   and 0xFFFFFFFF is not. */
static const Case1 k_imm[] = {
    {"addiu -1", op_addiu_m1, 0, 0xFFFFFFFF},
    {"addi 0x7fff", op_addi_7fff, 0x00010000, 0x00017FFF},
    {"andi zero-extends", op_andi_ff0f, 0xFFFFFFFF, 0x0000FF0F},
    {"ori zero-extends", op_ori_8001, 0x12340000, 0x12348001},
    {"xori", op_xori_ffff, 0x0000FF00, 0x000000FF},
    {"slti -5 of -6", op_slti_m5, 0xFFFFFFFA, 1},
    {"slti -5 of 3", op_slti_m5, 3, 0},
    {"sltiu sign-extended imm", op_sltiu_m1, 0xFFFFFFFE, 1},
    {"sltiu max", op_sltiu_m1, 0xFFFFFFFF, 0},
    {"lui", op_lui_8765, 0, 0x87650000},
    {"sll 4", op_sll_4, 0x18000001, 0x80000010},
    {"srl 31", op_srl_31, 0xFFFFFFFF, 1},
    {"sra 8", op_sra_8, 0x80001234, 0xFF800012},
};

/* hi precedes lo in each row. For a divide, hi is the remainder and lo the quotient. */
typedef struct {
  const char *name;
  OpHiLo op;
  uint32_t a, b, hi, lo;
} CaseMD;

/* Signed division truncates toward zero and the remainder takes the dividend's sign: -7 / 2 gives
   -3 (0xFFFFFFFD) remainder -1. Division by zero does not trap: the remainder is the dividend, and
   the quotient is -1 for 5 but 1 for -5. 0x80000000 / -1 has no 32-bit answer and gives back
   0x80000000 with remainder 0. */
static const CaseMD k_muldiv[] = {
    {"mult -3 * 7", op_mult, 0xFFFFFFFD, 7, 0xFFFFFFFF, 0xFFFFFFEB},
    {"mult large", op_mult, 0x7FFFFFFF, 0x7FFFFFFF, 0x3FFFFFFF, 0x00000001},
    {"multu large", op_multu, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 0x00000001},
    {"div -7 / 2", op_div, 0xFFFFFFF9, 2, 0xFFFFFFFF, 0xFFFFFFFD},
    {"div 7 / -2", op_div, 7, 0xFFFFFFFE, 0x00000001, 0xFFFFFFFD},
    {"div by zero positive", op_div, 5, 0, 5, 0xFFFFFFFF},
    {"div by zero negative", op_div, 0xFFFFFFFB, 0, 0xFFFFFFFB, 1},
    {"div 0x80000000 / -1", op_div, 0x80000000, 0xFFFFFFFF, 0, 0x80000000},
    {"divu", op_divu, 0xFFFFFFFF, 16, 15, 0x0FFFFFFF},
    {"divu by zero", op_divu, 1234, 0, 1234, 0xFFFFFFFF},
};

/* Words 0 and 1 hold the pattern for the loads, word 2 takes SB, SH and SW, and word 3 takes SWL
   and SWR. The alignment makes the low two address bits of base + k equal to k. */
static uint32_t s_mem[4] __attribute__((aligned(16)));

static void run_alu(void) {
  for (unsigned i = 0; i < sizeof k_alu / sizeof k_alu[0]; i++)
    check_u32(k_alu[i].name, k_alu[i].op(k_alu[i].a, k_alu[i].b), k_alu[i].want);
  for (unsigned i = 0; i < sizeof k_imm / sizeof k_imm[0]; i++)
    check_u32(k_imm[i].name, k_imm[i].op(k_imm[i].a), k_imm[i].want);
}

static void run_muldiv(void) {
  for (unsigned i = 0; i < sizeof k_muldiv / sizeof k_muldiv[0]; i++) {
    uint32_t out[2];
    k_muldiv[i].op(k_muldiv[i].a, k_muldiv[i].b, out);
    /* Both halves count as one check, so a mismatch prints the pair first to show which half
       differs. */
    int ok = out[0] == k_muldiv[i].hi && out[1] == k_muldiv[i].lo;
    if (!ok) printf("  hi=%08X lo=%08X want hi=%08X lo=%08X\n", (unsigned)out[0], (unsigned)out[1],
                    (unsigned)k_muldiv[i].hi, (unsigned)k_muldiv[i].lo);
    check_true(k_muldiv[i].name, ok);
  }
  /* The wanted value is the XOR of the two operands, so one result depends on what both HI and LO
     held. */
  check_u32("mthi/mtlo", op_mthi_mtlo(0x12345678, 0x0F0F0F0F), 0x1D3B5977);
}

static void run_loads_stores(void) {
  uint32_t base = (uint32_t)s_mem;
  /* Memory is little-endian, so the bytes from base + 0 to base + 7 are 0x11, 0x22 and so on up to
     0x88. The signed loads below read at the top end because 0x88 and 0x8877 have their sign bit
     set. */
  s_mem[0] = 0x44332211;
  s_mem[1] = 0x88776655;
  check_u32("lb sign-extends", op_lb(base + 7), 0xFFFFFF88);
  check_u32("lbu zero-extends", op_lbu(base + 7), 0x00000088);
  check_u32("lh sign-extends", op_lh(base + 6), 0xFFFF8877);
  check_u32("lhu zero-extends", op_lhu(base + 6), 0x00008877);
  check_u32("lw", op_lw(base + 4), 0x88776655);
  check_u32("lw negative offset", op_lw_minus4(base + 4), 0x44332211);

  /* Clearing the word shows which bytes the stores touch: SB puts 0x12 at byte 9, SH puts 0x5678
     in bytes 10 and 11, and byte 8 stays 0, giving 0x56781200. */
  s_mem[2] = 0;
  op_sb(base + 9, 0xABCDEF12);
  op_sh(base + 10, 0x12345678);
  check_u32("sb and sh merge", s_mem[2], 0x56781200);
  op_sw(base + 8, 0xCAFEBABE);
  check_u32("sw", s_mem[2], 0xCAFEBABE);

  /* LWL fills the register from its top with the bytes from the address down to the start of the
     word; LWR fills it from the bottom with the bytes from the address up to the word's end. The
     rest of 0xAABBCCDD survives: at +1, LWL gives 0x2211CCDD and LWR gives 0xAA443322. */
  static const uint32_t lwl_want[4] = {0x11BBCCDD, 0x2211CCDD, 0x332211DD, 0x44332211};
  static const uint32_t lwr_want[4] = {0x44332211, 0xAA443322, 0xAABB4433, 0xAABBCC44};
  /* The stores mirror this: at +1, SWL writes the register's top two bytes into the low half of
     memory (0x4433AABB), and SWR writes its low three bytes into bytes 1 to 3 (0xBBCCDD11). */
  static const uint32_t swl_want[4] = {0x443322AA, 0x4433AABB, 0x44AABBCC, 0xAABBCCDD};
  static const uint32_t swr_want[4] = {0xAABBCCDD, 0xBBCCDD11, 0xCCDD2211, 0xDD332211};
  static const char *const lwl_name[4] = {"lwl +0", "lwl +1", "lwl +2", "lwl +3"};
  static const char *const lwr_name[4] = {"lwr +0", "lwr +1", "lwr +2", "lwr +3"};
  static const char *const swl_name[4] = {"swl +0", "swl +1", "swl +2", "swl +3"};
  static const char *const swr_name[4] = {"swr +0", "swr +1", "swr +2", "swr +3"};
  for (uint32_t k = 0; k < 4; k++) {
    check_u32(lwl_name[k], op_lwl(base + k, 0xAABBCCDD), lwl_want[k]);
    check_u32(lwr_name[k], op_lwr(base + k, 0xAABBCCDD), lwr_want[k]);
    /* Each partial store leaves some old bytes in place, so the word is reset before every one of
       them. */
    s_mem[3] = 0x44332211;
    op_swl(base + 12 + k, 0xAABBCCDD);
    check_u32(swl_name[k], s_mem[3], swl_want[k]);
    s_mem[3] = 0x44332211;
    op_swr(base + 12 + k, 0xAABBCCDD);
    check_u32(swr_name[k], s_mem[3], swr_want[k]);
  }
  /* The pair that loads an unaligned word. */
  s_mem[1] = 0x88776655;
  /* The word starts at base + 2. LWR there yields 0x00004433, which is passed on as the old
     register value, and LWL at the word's last byte, base + 5, adds 0x6655 on top. */
  check_u32("lwl/lwr pair", op_lwl(base + 5, op_lwr(base + 2, 0)), 0x66554433);
}

/* The conditional branches are expected to return 1 when taken and 3 when not, so a wrong decision
   shows in the value. */
static void run_branches(void) {
  check_u32("beq taken", op_beq(5, 5), 1);
  check_u32("beq not taken", op_beq(5, 6), 3);
  check_u32("bne taken", op_bne(5, 6), 1);
  check_u32("bne not taken", op_bne(5, 5), 3);
  check_u32("blez zero", op_blez(0), 1);
  check_u32("blez positive", op_blez(1), 3);
  check_u32("bgtz positive", op_bgtz(1), 1);
  check_u32("bgtz negative", op_bgtz(0x80000000), 3);
  check_u32("bltz negative", op_bltz(0xFFFFFFFF), 1);
  check_u32("bltz zero", op_bltz(0), 3);
  check_u32("bgez zero", op_bgez(0), 1);
  check_u32("bgez negative", op_bgez(0xFFFFFFFF), 3);
  /* BLTZAL and BGEZAL write the return address whether or not they branch, so the expected values
     carry an extra 0x10 in both cases: 0x11 taken, 0x13 not taken. */
  check_u32("bltzal taken links", op_bltzal(0xFFFFFFFF), 0x11);
  check_u32("bltzal not taken links", op_bltzal(1), 0x13);
  check_u32("bgezal taken links", op_bgezal(0), 0x11);
  check_u32("bgezal not taken links", op_bgezal(0x80000000), 0x13);
  check_u32("j skips and runs its delay slot", op_j(), 1);
  check_u32("jal and jalr link", op_jal_jalr(), 0x33);
  check_u32("jr delay slot", op_jr_delay(), 7);
  /* The sum 1 + 2 + ... + 100 is 100 * 101 / 2 = 5050, so one pass too many or too few changes it. */
  check_u32("backward loop", op_loop_sum(100), 5050);
}

int main(void) {
  test_begin("cpu");
  run_alu();
  run_muldiv();
  run_loads_stores();
  run_branches();
  return test_end();
}
