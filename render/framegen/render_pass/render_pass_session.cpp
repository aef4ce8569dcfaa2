// render/framegen/render_pass/render_pass_session.cpp — render-pass statistics,
// the hash of the whole emulated machine that checks a rollback was complete,
// and the reset at every game session.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/spu.h"
#include "gpu/gpu_precision.h"
#include "input/sio/sio.h"
#include "render/framegen/render_pass/render_pass_internal.h"
#include "render/framegen/render_pass/frame_trace.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"

namespace {

// The seed and prime the GPU's state hash uses; hashes are only compared
// within one process.
constexpr uint64_t kSeed = 0x14650FB0739D0383ull, kPrime = 0x100000001B3ull;

struct Hash {
  uint64_t h = kSeed;
  void item(uint64_t v) { h = (h ^ v) * kPrime; }
  void bytes(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i) item(b[i]);
  }
  // 64-bit little-endian words, then the trailing bytes one by one.
  void words(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, b + i, 8);
      item(w);
    }
    bytes(b + i, n - i);
  }
  void pairs(const uint32_t *v, size_t count) {
    for (size_t i = 0; i + 1 < count; i += 2) item(uint64_t(v[i]) | uint64_t(v[i + 1]) << 32);
  }
};

// A device snapshot hashed through a scratch buffer of its reported size.
template <typename Size, typename Write>
void device(Hash &h, std::vector<uint8_t> &buf, Size size, Write write) {
  const size_t n = size_t(size());
  if (n == 0) return;
  try {
    buf.resize(n);
  } catch (const std::bad_alloc &) {
    return;
  }
  const size_t written = write(buf.data(), n);
  h.words(buf.data(), written ? written : n);
}

uint64_t host_ms() { return render_pass_host()->mono_ms(); }

}  // namespace

extern "C" {

uint64_t state_hash(const CPUState *cpu) {
  Hash h;
  if (cpu) {
    h.pairs(cpu->gpr, 32);
    h.bytes(&cpu->hi, sizeof cpu->hi);
    h.bytes(&cpu->lo, sizeof cpu->lo);
    h.pairs(cpu->cop0, 32);
    h.pairs(cpu->cop2_data, 32);
    h.pairs(cpu->cop2_ctrl, 32);
  }
  h.words(memory_get_ram_ptr(), memory_get_ram_bytes());
  h.words(memory_get_scratchpad_ptr(), 1024);
  h.item(render_pass_mod_arenas_hash());
  h.pairs(g_psx_icache_tv, 1024);
  h.bytes(&i_stat, sizeof i_stat);
  h.bytes(&i_mask, sizeof i_mask);
  const uint32_t since_vblank = interrupts_get_cycles_since_vblank();
  h.bytes(&since_vblank, sizeof since_vblank);
  h.item(psx_cycle_count);
  uint8_t scale[12] = {};
  h.bytes(scale, psx_guest_cycle_scale_snapshot(scale, sizeof scale));
  struct {
    uint16_t counts[3], targets[3];
    uint32_t modes[3], toggles[3], remainders[3];
  } timers{};
  timers_get_snapshot(timers.counts, timers.modes, timers.targets, timers.toggles, timers.remainders);
  h.bytes(&timers, sizeof timers);
  static std::vector<uint8_t> scratch;
  if (qv::framegen::render_pass::dma_copy_held()) device(h, scratch, dma_snapshot_bytes, dma_snapshot_write);
  h.item(gpu_pass_state_hash());
  device(h, scratch, cdrom_snapshot_bytes, [](uint8_t *b, size_t) { return size_t(cdrom_snapshot_write(b)); });
  device(h, scratch, spu_snapshot_bytes, [](uint8_t *b, size_t) { return size_t(spu_snapshot_write(b)); });
  device(h, scratch, sio_snapshot_bytes, sio_snapshot_write);
  device(h, scratch, mdec_snapshot_bytes, mdec_snapshot_write);
  return h.h;
}

void render_pass_get_stats(RenderPassStats *dst) {
  if (!dst) return;
  *dst = qv::framegen::render_pass::g_rp.stats;
  std::memcpy(dst->dropped, g_render_pass_dropped_writes, sizeof dst->dropped);
}

void render_pass_reset_session(void) {
  using qv::framegen::render_pass::g_rp;
  psx_mod_set_render_projective(0);
  // This forgets the cross-fade choice last sent as well: the frontend puts
  // interpolation's blend mode back to 0 at the same session start
  // (mod_session_reset), so a remembered choice would keep the new
  // session's first frame of passes from sending its blend mode, and pass
  // images would never be blended in any session after the first.
  g_rp = qv::framegen::render_pass::SessionState{};
  std::memset(g_render_pass_dropped_writes, 0, sizeof g_render_pass_dropped_writes);
  psx_frame_trace_configure_from_env();
  psx_frame_trace_set_clock(host_ms);
  psx_frame_trace_reset();
  render_stereo_reset_session();
  render_pass_renderer()->set_flip_shown(0);
}

}  // extern "C"
