/* guest/tests/gte_test.c — the GTE's register-move rules, as a program that
 * keeps its GTE inputs behind a table of register accessors sees them: every
 * data and control register is written with MTC2 or CTC2 outside a delay slot
 * and in the delay slot of the accessor's JR RA, and after every write all 32
 * registers of its bank are read back and compared with a model of the
 * console's rules:
 *
 *   VZ0-VZ2, IR0-IR3 sign-extended from 16 bits, OTZ and SZ0-SZ3 16 bits
 *   wide; IR1-IR3 rebuild IRGB and ORGB (each field IR >> 7, 0 for IR <= 0,
 *   at most 31); a write of SXY2 sets SXYP too, a write of SXYP pushes the
 *   screen FIFO; IRGB sets IR1-IR3 to its fields times 0x80 and reads back
 *   masked to 15 bits; ORGB and LZCR ignore writes; LZCS sets LZCR to its
 *   count of leading sign bits; RT33, L33, LB3, H, DQA, ZSF3 and ZSF4 read
 *   back sign-extended; FLAG keeps bits 12-30 and sets bit 31 from bits
 *   13-18 and 23-30.
 *
 * Each write prints the register's read-back and every other register it
 * changed, so a difference from the console shows as a line. Two commands
 * then use inputs moved through the delay-slot form: SQR of an IRGB write
 * and NCLIP of a triangle pushed through SXYP. */
#include "psxbios.h"
#include "testlib.h"

typedef void (*gte_write_fn)(uint32_t value);
typedef uint32_t (*gte_read_fn)(void);

extern const gte_write_fn gte_data_write_plain[32], gte_data_write_slot[32];
extern const gte_write_fn gte_ctrl_write_plain[32], gte_ctrl_write_slot[32];
extern const gte_read_fn gte_data_read[32], gte_ctrl_read[32];
void gte_sqr12(void);
void gte_nclip(void);

#define SR_CU2 0x40000000u

/* Data register numbers with a rule of their own. */
enum { VZ0 = 1, VZ1 = 3, VZ2 = 5, OTZ = 7, IR0 = 8, IR1 = 9, IR2 = 10, IR3 = 11, SXY0 = 12, SXY1 = 13,
       SXY2 = 14, SXYP = 15, SZ0 = 16, SZ3 = 19, MAC0 = 24, MAC1 = 25, IRGB = 28, ORGB = 29, LZCS = 30,
       LZCR = 31 };
enum { FLAG = 31 };

/* Control registers read back sign-extended: RT33, L33, LB3, H, DQA, ZSF3, ZSF4. */
#define CTRL_SEXT_MASK 0x6C101010u

static uint32_t s_data[32], s_ctrl[32]; /* the model */

static uint32_t sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }

static uint32_t colour_field(uint32_t ir) {
  int32_t v = (int16_t)ir;
  if (v <= 0) return 0;
  v >>= 7;
  return v > 31 ? 31u : (uint32_t)v;
}

static uint32_t ir_colour(void) {
  return colour_field(s_data[IR1]) | colour_field(s_data[IR2]) << 5 | colour_field(s_data[IR3]) << 10;
}

static uint32_t leading_sign_bits(uint32_t v) {
  uint32_t x = (v & 0x80000000u) ? ~v : v, n = 0;
  while (n < 32 && !(x & 0x80000000u)) {
    x <<= 1;
    n++;
  }
  return n;
}

static void model_write_data(uint32_t r, uint32_t v) {
  switch (r) {
    case VZ0: case VZ1: case VZ2: case IR0: s_data[r] = sext16(v); break;
    case IR1: case IR2: case IR3:
      s_data[r] = sext16(v);
      s_data[IRGB] = s_data[ORGB] = ir_colour();
      break;
    case OTZ: case SZ0: case SZ0 + 1: case SZ0 + 2: case SZ3: s_data[r] = v & 0xFFFFu; break;
    case SXY2: s_data[SXY2] = s_data[SXYP] = v; break;
    case SXYP:
      s_data[SXY0] = s_data[SXY1];
      s_data[SXY1] = s_data[SXY2];
      s_data[SXY2] = s_data[SXYP] = v;
      break;
    case IRGB:
      s_data[IR1] = (v & 0x1Fu) << 7;
      s_data[IR2] = ((v >> 5) & 0x1Fu) << 7;
      s_data[IR3] = ((v >> 10) & 0x1Fu) << 7;
      s_data[IRGB] = s_data[ORGB] = v & 0x7FFFu;
      break;
    case ORGB: case LZCR: break;
    case LZCS:
      s_data[LZCS] = v;
      s_data[LZCR] = leading_sign_bits(v);
      break;
    default: s_data[r] = v; break;
  }
}

static void model_write_ctrl(uint32_t r, uint32_t v) {
  if (r == FLAG) s_ctrl[r] = (v & 0x7FFFF000u) | ((v & 0x7F87E000u) ? 0x80000000u : 0);
  else s_ctrl[r] = ((CTRL_SEXT_MASK >> r) & 1u) ? sext16(v) : v;
}

/* Reads all 32 registers of a bank into now[] and reports the ones that
 * differ from the model; returns how many do. */
static int compare_bank(const gte_read_fn *read, const uint32_t *model, uint32_t *now, const char *bank) {
  int bad = 0;
  for (uint32_t r = 0; r < 32; r++) {
    now[r] = read[r]();
    if (now[r] != model[r]) {
      printf("  %s %u reads %08X, the console's rule gives %08X\n", bank, (unsigned)r, (unsigned)now[r],
             (unsigned)model[r]);
      bad++;
    }
  }
  return bad;
}

static const uint32_t kValues[3] = {0x8123F0E5u, 0x7FFF1234u, 0x00001000u};

/* One write of value v to register r in the given form, then the whole bank
 * read back. The line names the read-back of r and every register that the
 * write changed besides it. */
static void write_and_check(int ctrl, int slot, uint32_t r, uint32_t v) {
  const gte_write_fn *write = ctrl ? (slot ? gte_ctrl_write_slot : gte_ctrl_write_plain)
                                   : (slot ? gte_data_write_slot : gte_data_write_plain);
  const gte_read_fn *read = ctrl ? gte_ctrl_read : gte_data_read;
  uint32_t *model = ctrl ? s_ctrl : s_data;
  const char *bank = ctrl ? "ctrl" : "data";
  uint32_t before[32], after[32];
  for (uint32_t i = 0; i < 32; i++) before[i] = model[i];

  write[r](v);
  if (ctrl) model_write_ctrl(r, v);
  else model_write_data(r, v);
  const int bad = compare_bank(read, model, after, bank);

  printf("%s %2u %s %08X: reads %08X", bank, (unsigned)r, slot ? "slot " : "plain", (unsigned)v,
         (unsigned)after[r]);
  for (uint32_t i = 0; i < 32; i++)
    if (i != r && after[i] != before[i]) printf(", %u %08X", (unsigned)i, (unsigned)after[i]);
  printf("\n");
  check_true(ctrl ? (slot ? "control register write in a delay slot" : "control register write")
                  : (slot ? "data register write in a delay slot" : "data register write"),
             bad == 0);
}

/* Every register of both banks gets a known value first, so that the model
 * and the GTE start out equal. */
static void baseline(void) {
  for (uint32_t r = 0; r < 32; r++) {
    const uint32_t v = 0x01010101u * (r + 1) + 0x00F000F0u;
    gte_data_write_plain[r](v);
    model_write_data(r, v);
    gte_ctrl_write_plain[r](v);
    model_write_ctrl(r, v);
  }
  uint32_t now[32];
  check_true("baseline data registers", compare_bank(gte_data_read, s_data, now, "data") == 0);
  check_true("baseline control registers", compare_bank(gte_ctrl_read, s_ctrl, now, "ctrl") == 0);
}

/* SQR after IRGB = 0x7FFF moved in a delay slot: IR1-IR3 = 0xF80, so
 * MAC1-MAC3 = IR1-IR3 = 0xF80 * 0xF80 >> 12 = 0xF04. */
static void test_sqr_of_irgb(void) {
  gte_data_write_slot[IRGB](0x7FFFu);
  gte_sqr12();
  const uint32_t mac1 = gte_data_read[MAC1](), ir1 = gte_data_read[IR1]();
  printf("SQR after IRGB 7FFF: MAC1 %08X IR1 %08X IR2 %08X IR3 %08X\n", (unsigned)mac1, (unsigned)ir1,
         (unsigned)gte_data_read[IR2](), (unsigned)gte_data_read[IR3]());
  check_u32("SQR squares the IR that an IRGB write set", mac1, 0xF04);
}

/* Three SXYP pushes in delay slots build the triangle (0,0), (16,0), (0,16):
 * NCLIP gives 16 * 16 = 256. */
static void test_nclip_of_pushes(void) {
  gte_data_write_slot[SXYP](0x00000000u);
  gte_data_write_slot[SXYP](0x00000010u);
  gte_data_write_slot[SXYP](0x00100000u);
  gte_nclip();
  const uint32_t mac0 = gte_data_read[MAC0]();
  printf("NCLIP after three SXYP pushes: SXY0 %08X SXY1 %08X SXY2 %08X MAC0 %08X\n",
         (unsigned)gte_data_read[SXY0](), (unsigned)gte_data_read[SXY1](), (unsigned)gte_data_read[SXY2](),
         (unsigned)mac0);
  check_u32("NCLIP of a triangle pushed through SXYP", mac0, 256);
}

int main(void) {
  test_begin("gte");
  test_set_sr(test_get_sr() | SR_CU2);
  baseline();
  for (int ctrl = 0; ctrl < 2; ctrl++)
    for (uint32_t r = 0; r < 32; r++)
      for (int slot = 0; slot < 2; slot++)
        for (int k = 0; k < 3; k++) write_and_check(ctrl, slot, r, kValues[k]);
  test_sqr_of_irgb();
  test_nclip_of_pushes();
  return test_end();
}
