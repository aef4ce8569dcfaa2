// render/framegen/render_pass/render_pass.cpp — where a guest store made during
// a render pass lands, and the table of entries the console core reaches.
#include "render/framegen/render_pass/render_pass.h"

namespace {
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kKseg2 = 0xC0000000u;
constexpr uint32_t kRamWindowEnd = 0x00800000u;  // 2 MiB RAM mirrored up to 8 MiB
constexpr uint32_t kScratchBase = 0x1F800000u;
constexpr uint32_t kScratchEnd = 0x1F800400u;
constexpr uint32_t kGp0 = 0x1F801810u;
constexpr uint32_t kGp1 = 0x1F801814u;
constexpr uint32_t kIoBase = 0x1F801000u;  // the I/O ports a store may reach
constexpr uint32_t kIoEnd = 0x1F803FFFu;

bool in(uint32_t a, uint32_t lo, uint32_t hi_inclusive) { return a >= lo && a <= hi_inclusive; }

void store_le(uint8_t *p, uint32_t value, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) p[i] = uint8_t(value >> (8 * i));
}

int pass_io(const RenderPassStoreTarget *t, uint32_t phys, uint32_t value, uint32_t width) {
  if (!t->mmio_write) return RENDER_PASS_DROP_OTHER;
  t->mmio_write(phys, value, width);
  return RENDER_PASS_STORE_DONE;
}
}  // namespace

extern "C" int render_pass_store_to(const RenderPassStoreTarget *t, uint32_t addr, uint32_t value,
                                    uint32_t width) {
  if (!t || (width != 1 && width != 2 && width != 4)) return RENDER_PASS_DROP_OTHER;
  if (addr >= kKseg2) return RENDER_PASS_DROP_OTHER;
  if (t->isolated) return RENDER_PASS_STORE_DONE;
  const uint32_t phys = addr & kPhysMask;

  if (phys < kRamWindowEnd) {
    if (!t->ram || t->ram_size == 0) return RENDER_PASS_DROP_OTHER;
    const uint32_t off = phys & (t->ram_size - 1);
    if (off + width > t->ram_size) return RENDER_PASS_DROP_OTHER;
    store_le(t->ram + off, value, width);
    return RENDER_PASS_STORE_DONE;
  }
  if (phys >= kScratchBase && phys < kScratchEnd) {
    const uint32_t off = phys - kScratchBase;
    if (!t->scratch || off >= t->scratch_size) return RENDER_PASS_DROP_OTHER;
    // Bytes past the scratchpad's end are not written.
    store_le(t->scratch + off, value, width < t->scratch_size - off ? width : t->scratch_size - off);
    return RENDER_PASS_STORE_DONE;
  }

  if (phys < kIoBase || phys > kIoEnd) return RENDER_PASS_DROP_OTHER;
  const int cls = render_pass_mmio_class(phys, value, width);
  return cls < 0 ? pass_io(t, phys, value, width) : cls;
}

// The I/O table of a store made during a pass, tested in this order: the
// GPU ports, the interrupt registers, DMA channel 6 with DPCR and DICR, DMA
// channel 2 (all passed on), then the dropped devices.
extern "C" int render_pass_mmio_class(uint32_t phys, uint32_t value, uint32_t width) {
  if (phys == kGp0 || phys == kGp1) {
    if (width != 4) return RENDER_PASS_DROP_GPU_PORT;
    if (phys == kGp1) {
      const uint32_t cmd = value >> 24;
      if (cmd != 0x04 && cmd != 0x10) return RENDER_PASS_DROP_GPU_PORT;
    }
    return RENDER_PASS_STORE_DONE;
  }
  if (in(phys, 0x1F801070u, 0x1F801077u)) return RENDER_PASS_STORE_DONE;  // I_STAT, I_MASK
  if (in(phys, 0x1F8010E0u, 0x1F8010F7u)) return RENDER_PASS_STORE_DONE;  // DMA channel 6, DPCR, DICR
  if (in(phys, 0x1F8010A0u, 0x1F8010AFu)) return RENDER_PASS_STORE_DONE;  // DMA channel 2 (GPU)
  if (in(phys, 0x1F801080u, 0x1F8010FFu)) return RENDER_PASS_DROP_DMA;
  if (in(phys, 0x1F801C00u, 0x1F801FFFu)) return RENDER_PASS_DROP_SPU;
  if (in(phys, 0x1F801800u, 0x1F801803u)) return RENDER_PASS_DROP_CDROM;
  if (in(phys, 0x1F801100u, 0x1F80112Fu)) return RENDER_PASS_DROP_TIMERS;
  return RENDER_PASS_DROP_OTHER;
}

extern "C" void render_pass_register_core_hooks(void) {
  static const PsxRenderPassHooks kHooks = {
      .render_pass_mmio_read_allowed = render_pass_mmio_read_allowed,
      .render_pass_store_to = render_pass_store_to,
  };
  psx_render_pass_register(&kHooks);
}
