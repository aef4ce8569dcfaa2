/* guest/tests/bus_test.c — narrow accesses to the DMA controller's 32-bit
 * registers and to the controller port's 16-bit ones, and reads of the
 * unused expansion region 2.
 *
 * A byte or half-word store to a DMA register lands in its lane of the
 * register (the byte at address & 3, the half at address & 2) and leaves the
 * other lanes as they were; a byte or half-word load returns that lane. A
 * byte store to CHCR that misses bit 24 neither starts nor cancels the
 * channel. A word or half-word access to the controller port reaches the
 * register at its address (MODE alone at +8, CTRL at +0xA, BAUD at +0xE);
 * a byte access reaches the register at its aligned word and its low byte,
 * so a byte of CTRL is MODE's low byte and a byte of BAUD finds no register
 * at +0xC. Expansion region 2 (0x1F802000-0x1F802FFF) holds nothing here:
 * word and byte reads give 0 and half-word reads are open, 0 too. Every
 * access prints what it read back, so a difference from the console shows as
 * a line. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define BCR4 0x1F801094u /* block control of the SPU channel: a plain 32-bit register */
#define CHCR4 0x1F801098u
#define DPCR 0x1F8010F0u
#define BASE 0x11223344u

static void store(uint32_t addr, int width, uint32_t value) {
  if (width == 1) HW_REG8(addr) = (uint8_t)value;
  else if (width == 2) HW_REG16(addr) = (uint16_t)value;
  else HW_REG32(addr) = value;
}

static uint32_t load(uint32_t addr, int width) {
  if (width == 1) return HW_REG8(addr);
  if (width == 2) return HW_REG16(addr);
  return HW_REG32(addr);
}

/* The register reset to BASE, then one store of width bytes at offset. */
static void narrow_store(const char *reg, uint32_t addr, int width, uint32_t offset, uint32_t value, uint32_t want) {
  HW_REG32(addr) = BASE;
  store(addr + offset, width, value);
  const uint32_t got = HW_REG32(addr);
  printf("%s: %s %0*X at +%u over %08X reads %08X\n", reg, width == 1 ? "byte" : "half", width * 2, (unsigned)value,
         (unsigned)offset, (unsigned)BASE, (unsigned)got);
  check_u32(width == 1 ? "byte store lands in its lane" : "half-word store lands in its lane", got, want);
}

static void narrow_load(const char *reg, uint32_t addr, int width, uint32_t offset, uint32_t want) {
  HW_REG32(addr) = BASE;
  const uint32_t got = load(addr + offset, width);
  printf("%s: %s load at +%u of %08X reads %0*X\n", reg, width == 1 ? "byte" : "half", (unsigned)offset,
         (unsigned)BASE, width * 2, (unsigned)got);
  check_u32(width == 1 ? "byte load reads its lane" : "half-word load reads its lane", got, want);
}

static void test_dma_lanes(void) {
  static const struct {
    int width;
    uint32_t offset, value, want;
  } kStores[] = {
      {1, 0, 0xAA, 0x112233AAu}, {1, 1, 0xAA, 0x1122AA44u}, {1, 2, 0xAA, 0x11AA3344u},
      {1, 3, 0xAA, 0xAA223344u}, {2, 0, 0xBEEF, 0x1122BEEFu}, {2, 2, 0xBEEF, 0xBEEF3344u},
  };
  static const struct {
    int width;
    uint32_t offset, want;
  } kLoads[] = {{1, 0, 0x44}, {1, 1, 0x33}, {1, 2, 0x22}, {1, 3, 0x11}, {2, 0, 0x3344}, {2, 2, 0x1122}};
  const uint32_t dpcr = HW_REG32(DPCR);
  for (unsigned i = 0; i < sizeof kStores / sizeof kStores[0]; i++) {
    narrow_store("BCR4", BCR4, kStores[i].width, kStores[i].offset, kStores[i].value, kStores[i].want);
    narrow_store("DPCR", DPCR, kStores[i].width, kStores[i].offset, kStores[i].value, kStores[i].want);
    HW_REG32(DPCR) = dpcr;
  }
  for (unsigned i = 0; i < sizeof kLoads / sizeof kLoads[0]; i++)
    narrow_load("BCR4", BCR4, kLoads[i].width, kLoads[i].offset, kLoads[i].want);
  HW_REG32(BCR4) = 0;

  /* CHCR of the SPU channel: a byte store to its low byte sets the
   * direction bit only; the channel is not started. */
  HW_REG32(CHCR4) = 0;
  HW_REG8(CHCR4) = 0x01;
  const uint32_t chcr = HW_REG32(CHCR4);
  printf("CHCR4: byte 01 at +0 over 00000000 reads %08X\n", (unsigned)chcr);
  check_u32("a byte store to CHCR's low byte neither starts nor cancels", chcr, 0x00000001u);
  HW_REG32(CHCR4) = 0;
}

/* MODE, CTRL and BAUD set by half-word stores, then read and written at
 * every width. CTRL holds interrupt enables and the port bit only: no
 * selection, no transfer, no pulse. */
#define SIO_MODE 0x1F801048u
#define SIO_CTRL 0x1F80104Au
#define SIO_BAUD 0x1F80104Eu

static void sio_base(void) {
  HW_REG16(SIO_MODE) = 0xA10D;
  HW_REG16(SIO_CTRL) = 0x3D28;
  HW_REG16(SIO_BAUD) = 0x5588;
}

static void test_sio_registers(void) {
  static const struct {
    uint32_t addr;
    int width;
    uint32_t want;
  } kReads[] = {{0x1F801048u, 1, 0x0D},   {0x1F801049u, 1, 0x0D},   {0x1F80104Au, 1, 0x0D},
                {0x1F80104Bu, 1, 0x0D},   {0x1F80104Cu, 1, 0x00},   {0x1F80104Eu, 1, 0x00},
                {0x1F80104Fu, 1, 0x00},   {0x1F80104Au, 2, 0x3D28}, {0x1F80104Eu, 2, 0x5588},
                {0x1F801048u, 4, 0xA10Du}, {0x1F80104Cu, 4, 0x0000u}};
  static const struct {
    uint32_t addr;
    int width;
    uint32_t value, mode, ctrl, baud;
  } kStores[] = {{0x1F80104Au, 1, 0xA8, 0x00A8, 0x3D28, 0x5588},
                 {0x1F80104Bu, 1, 0x0C, 0x000C, 0x3D28, 0x5588},
                 {0x1F80104Eu, 1, 0x44, 0xA10D, 0x3D28, 0x5588},
                 {0x1F80104Fu, 1, 0x44, 0xA10D, 0x3D28, 0x5588},
                 {0x1F801048u, 4, 0x0C080001u, 0x0001, 0x3D28, 0x5588},
                 {0x1F80104Cu, 4, 0x0044FFFFu, 0xA10D, 0x3D28, 0x5588}};
  sio_base();
  for (unsigned i = 0; i < sizeof kReads / sizeof kReads[0]; i++) {
    const uint32_t got = load(kReads[i].addr, kReads[i].width);
    printf("SIO: %s read at %08X gives %0*X\n",
           kReads[i].width == 4 ? "word" : (kReads[i].width == 2 ? "half" : "byte"), (unsigned)kReads[i].addr,
           kReads[i].width * 2, (unsigned)got);
    check_u32("a serial-port read gives the register its address names", got, kReads[i].want);
  }
  for (unsigned i = 0; i < sizeof kStores / sizeof kStores[0]; i++) {
    sio_base();
    store(kStores[i].addr, kStores[i].width, kStores[i].value);
    const uint32_t mode = HW_REG16(SIO_MODE), ctrl = HW_REG16(SIO_CTRL), baud = HW_REG16(SIO_BAUD);
    printf("SIO: %s %0*X at %08X leaves MODE %04X CTRL %04X BAUD %04X\n", kStores[i].width == 4 ? "word" : "byte",
           kStores[i].width * 2, (unsigned)kStores[i].value, (unsigned)kStores[i].addr, (unsigned)mode,
           (unsigned)ctrl, (unsigned)baud);
    check_u32("a serial-port store leaves MODE so", mode, kStores[i].mode);
    check_u32("a serial-port store leaves CTRL so", ctrl, kStores[i].ctrl);
    check_u32("a serial-port store leaves BAUD so", baud, kStores[i].baud);
  }
  HW_REG16(SIO_CTRL) = 0;
  HW_REG16(SIO_MODE) = 0x000D;
  HW_REG16(SIO_BAUD) = 0x0088;
}

static void test_expansion2(void) {
  static const struct {
    uint32_t addr;
    int width;
  } kReads[] = {{0x1F802000u, 4}, {0x1F802000u, 2}, {0x1F802000u, 1}, {0x1F802040u, 4},
                {0x1F802041u, 1}, {0x1F802FFEu, 2}, {0x1F802FFFu, 1}};
  for (unsigned i = 0; i < sizeof kReads / sizeof kReads[0]; i++) {
    const uint32_t got = load(kReads[i].addr, kReads[i].width);
    printf("expansion 2: %s read at %08X gives %0*X\n",
           kReads[i].width == 4 ? "word" : (kReads[i].width == 2 ? "half" : "byte"), (unsigned)kReads[i].addr,
           kReads[i].width * 2, (unsigned)got);
    check_u32("expansion region 2 reads nothing", got, 0);
  }
}

int main(void) {
  test_begin("bus");
  test_dma_lanes();
  test_sio_registers();
  test_expansion2();
  return test_end();
}
