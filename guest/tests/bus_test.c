/* guest/tests/bus_test.c — narrow accesses to the DMA controller's 32-bit
 * registers and reads of the unused expansion region 2.
 *
 * A byte or half-word store to a DMA register lands in its lane of the
 * register (the byte at address & 3, the half at address & 2) and leaves the
 * other lanes as they were; a byte or half-word load returns that lane. A
 * byte store to CHCR that misses bit 24 neither starts nor cancels the
 * channel. Expansion region 2 (0x1F802000-0x1F802FFF) holds nothing here:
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
  test_expansion2();
  return test_end();
}
