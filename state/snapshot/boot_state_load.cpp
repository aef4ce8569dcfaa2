// state/snapshot/boot_state_load.cpp — loading the machine snapshot.
//
// Nothing is applied before the whole snapshot has been checked: the
// header, every section's bounds, every compressed section inflated to
// exactly its announced length, and every payload through its owner's
// validator (which changes nothing). Only then are the sections applied, in
// file order. The owners' read hooks validate again before they apply, so a
// read that refuses after its validator accepted is a fault of that owner;
// the load then stops there with 0 and the caller's backup puts the machine
// back.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/spu.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_vram_dirty.h"
#include "gte/gte.h"
#include "input/sio/sio.h"
#include "platform/fs.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_timers.h"
#include "state/snapshot/boot_state.h"
#include "state/snapshot/boot_state_internal.h"

namespace qv::state {
namespace {

constexpr uint32_t kHighestCheckedId = 31;
constexpr uint32_t kGameStartedBytes = 4;

struct Section {
  uint32_t id = 0;
  const uint8_t *data = nullptr;
  uint64_t len = 0;
  uint8_t *owned = nullptr;  // the inflated block, when compressed
};

// The sections of one snapshot; frees the inflated blocks.
struct SectionTable {
  std::vector<Section> list;
  double inflate_ms = 0;
  ~SectionTable() {
    for (Section &s : list) std::free(s.owned);
  }
};

// Splits the buffer into sections and inflates the compressed ones. False
// on any bound, encoding or inflation fault. All inflated bytes together are
// held to the snapshot limit: a few kilobytes of zlib can announce 64 MiB
// each, and 256 of them would otherwise exhaust memory.
bool split_sections(const uint8_t *buf, size_t size, uint32_t count, SectionTable &t) {
  size_t pos = BOOT_STATE_HEADER_BYTES;
  uint64_t inflated_total = 0;
  t.list.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (size - pos < BOOT_STATE_SECTION_HEADER_BYTES) return false;
    Section s;
    s.id = get_u32(buf + pos);
    const uint32_t encoding = get_u32(buf + pos + 4);
    const uint64_t len = get_u64(buf + pos + 8);
    pos += BOOT_STATE_SECTION_HEADER_BYTES;
    if (len > BOOT_STATE_MAX_BYTES || len > size - pos) return false;
    const uint8_t *stored = buf + pos;
    pos += size_t(len);
    if (encoding == 0) {
      s.data = stored;
      s.len = len;
    } else if (encoding == 1) {
      if (len < 4) return false;
      const uint32_t want = get_u32(stored);
      if (want == 0 || want > BOOT_STATE_MAX_BYTES) return false;
      inflated_total += want;
      if (inflated_total > BOOT_STATE_MAX_BYTES) return false;
      const uint64_t t0 = now_ns();
      s.owned = static_cast<uint8_t *>(std::malloc(want));
      if (!s.owned) return false;
      t.list.push_back(s);  // owned from here on, also on failure
      uLongf got = want;
      const int rc = uncompress(s.owned, &got, stored + 4, uLong(len - 4));
      t.inflate_ms += elapsed_ms(t0, now_ns());
      if (rc != Z_OK || got != want) return false;
      t.list.back().data = s.owned;
      t.list.back().len = want;
      continue;
    } else {
      return false;
    }
    t.list.push_back(s);
  }
  return true;
}

// The owner's verdict on one payload; changes nothing.
bool section_valid(const Section &s, bool game_started_seen) {
  const uint8_t *p = s.data;
  const size_t n = size_t(s.len);
  switch (s.id) {
    case BOOT_STATE_SECTION_CPU: return n == BOOT_STATE_CPU_BYTES;
    case BOOT_STATE_SECTION_RAM: return n == memory_get_ram_bytes();
    case BOOT_STATE_SECTION_SCRATCHPAD: return n == BOOT_STATE_SCRATCHPAD_BYTES;
    case BOOT_STATE_SECTION_INTERRUPTS: return interrupts_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_TIMERS: return timers_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_CYCLES: return psx_cycles_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_GPU: return gpu_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_VRAM: return n == BOOT_STATE_VRAM_BYTES;
    case BOOT_STATE_SECTION_SPU: return spu_snapshot_len_ok(n) && spu_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_SPU_RAM: return n == spu_get_ram_bytes();
    case BOOT_STATE_SECTION_CDROM: return cdrom_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_DMA: return dma_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_SIO: return sio_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_DIRTY_RAM: return dirty_ram_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_MDEC: return mdec_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_ICACHE: return psx_icache_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_MOD_MEMORY: return psx_mod_memory_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_GAME_STARTED:
      return n == kGameStartedBytes && p[0] <= 1 && !p[1] && !p[2] && !p[3] && !game_started_seen;
    case BOOT_STATE_SECTION_GUEST_CYCLE_SCALE: return psx_guest_cycle_scale_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_PIPELINE_TIMING: return psx_pipeline_timing_snapshot_validate(p, n);
    case BOOT_STATE_SECTION_SPU_CD: return n >= 4 && n % 4 == 0 && spu_cd_snapshot_validate(p, n);
    default: return true;  // 0 and 22 up: not this machine's, skipped
  }
}

bool all_valid(const SectionTable &t, uint32_t version) {
  uint32_t present = 0;
  for (const Section &s : t.list) {
    const bool started_seen = present >> BOOT_STATE_SECTION_GAME_STARTED & 1u;
    if (!section_valid(s, started_seen)) return false;
    if (s.id <= kHighestCheckedId) present |= 1u << s.id;
  }
  const uint32_t required = 0xFFFEu;  // ids 1 to 15
  if ((present & required) != required) return false;
  if (psx_mod_memory_snapshot_bytes() && !(present >> BOOT_STATE_SECTION_MOD_MEMORY & 1u)) return false;
  if (version >= 9 && !(present >> BOOT_STATE_SECTION_GAME_STARTED & 1u)) return false;
  return true;
}

void apply_cpu(CPUState &cpu, const uint8_t *p) {
  auto word = [&p]() {
    const uint32_t v = get_u32(p);
    p += 4;
    return v;
  };
  for (uint32_t &r : cpu.gpr) r = word();
  cpu.pc = word();
  cpu.hi = word();
  cpu.lo = word();
  for (uint32_t &r : cpu.cop0) r = word();
  for (uint32_t &r : cpu.cop2_data) r = word();
  for (uint32_t &r : cpu.cop2_ctrl) r = word();
  gte_canonicalize_cpu_state(&cpu);
}

void apply_vram(const uint8_t *p) {
  // The mirror doubles as the aligned staging block of the upload; without
  // dirty tracking it cannot be kept current, so it is marked invalid.
  VramMirror &m = vram_mirror();
  std::memcpy(m.pixels, p, BOOT_STATE_VRAM_BYTES);
  gr_vram_transfer_in(0, 0, kVramWidth, kVramHeight, m.pixels);
  if (gpu_vram_dirty_tracking()) {
    m.valid = true;
    gpu_vram_dirty_clear();
  } else {
    m.valid = false;
  }
}

struct ApplyTimes {
  double ram = 0, vram = 0, spu_ram = 0, other = 0;
};

// Applies one validated section; false when its owner refuses it.
bool apply_section(const Section &s, CPUState &cpu, ApplyTimes &times) {
  const uint8_t *p = s.data;
  const size_t n = size_t(s.len);
  const uint64_t t0 = now_ns();
  double *bucket = &times.other;
  bool ok = true;
  switch (s.id) {
    case BOOT_STATE_SECTION_CPU: apply_cpu(cpu, p); break;
    case BOOT_STATE_SECTION_RAM:
      bucket = &times.ram;
      std::memcpy(memory_get_ram_ptr(), p, n);
      psx_kernel_bless_note_range(0, uint32_t(n));
      break;
    case BOOT_STATE_SECTION_SCRATCHPAD: std::memcpy(memory_get_scratchpad_ptr(), p, n); break;
    case BOOT_STATE_SECTION_INTERRUPTS: ok = interrupts_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_TIMERS: ok = timers_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_CYCLES: ok = psx_cycles_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_GPU: ok = gpu_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_VRAM:
      bucket = &times.vram;
      apply_vram(p);
      break;
    case BOOT_STATE_SECTION_SPU: ok = spu_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_SPU_RAM:
      bucket = &times.spu_ram;
      std::memcpy(spu_get_ram_ptr(), p, n);
      break;
    case BOOT_STATE_SECTION_CDROM: ok = cdrom_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_DMA: ok = dma_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_SIO: ok = sio_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_DIRTY_RAM: ok = dirty_ram_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_MDEC: ok = mdec_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_ICACHE: ok = psx_icache_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_MOD_MEMORY: ok = psx_mod_memory_snapshot_read(p, n); break;
    case BOOT_STATE_SECTION_GAME_STARTED: fntrace_restore_game_started(p[0]); break;
    case BOOT_STATE_SECTION_GUEST_CYCLE_SCALE: ok = psx_guest_cycle_scale_restore(p, n); break;
    case BOOT_STATE_SECTION_PIPELINE_TIMING: ok = psx_pipeline_timing_snapshot_read(&cpu, p, n); break;
    case BOOT_STATE_SECTION_SPU_CD: ok = spu_cd_snapshot_read(p, n); break;
    default: break;
  }
  *bucket += elapsed_ms(t0, now_ns());
  return ok;
}

}  // namespace
}  // namespace qv::state

using namespace qv::state;

extern "C" {

int boot_state_load_buffer(const uint8_t *buffer, size_t size, uint32_t bios_checksum, uint32_t entry_pc,
                           CPUState *cpu) {
  const uint64_t start = now_ns();
  char reason[256];
  if (!boot_state_check_buffer(buffer, size, bios_checksum, entry_pc, reason, sizeof reason)) {
    std::fprintf(stderr, "boot_state: reject — %s\n", reason[0] ? reason : "unknown");
    std::fflush(stderr);
    return 0;
  }
  if (!cpu) return 0;
  const uint32_t version = get_u32(buffer + 4);
  const uint32_t count = get_u32(buffer + 28);
  if (count < 1 || count > BOOT_STATE_MAX_SECTIONS) return 0;

  ApplyTimes times;
  double inflate_ms = 0;
  try {
    SectionTable table;
    const bool sound = split_sections(buffer, size, count, table) && all_valid(table, version);
    inflate_ms = table.inflate_ms;
    if (!sound) return 0;
    for (const Section &s : table.list)
      if (!apply_section(s, *cpu, times)) return 0;
  } catch (const std::bad_alloc &) {
    return 0;  // only ever before the first section was applied
  }
  overlay_watch_invalidate_after_ram_restore();
  std::fprintf(stderr,
               "savestate: load_timing read=0.0 inflate=%.1f apply_ram=%.1f apply_vram=%.1f apply_spuram=%.1f "
               "apply_other=%.1f total=%.1f ms (file=%zu)\n",
               inflate_ms, times.ram, times.vram, times.spu_ram, times.other, elapsed_ms(start, now_ns()), size);
  return 1;
}

int boot_state_load(const char *path, uint32_t bios_checksum, uint32_t entry_pc, CPUState *cpu) {
  // Only a regular file, opened without waiting: a FIFO or a folder in a
  // snapshot's place is refused at once.
  FILE *f = path ? qv::platform::open_regular_file(path) : nullptr;
  if (!f) {
    std::fprintf(stderr, "boot_state: reject — missing %s\n", path ? path : "(null)");
    return 0;
  }
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < long(BOOT_STATE_HEADER_BYTES) || size > long(BOOT_STATE_MAX_BYTES)) {
    std::fprintf(stderr, "boot_state: reject — bad size %ld for %s\n", size, path);
    std::fclose(f);
    return 0;
  }
  auto *data = static_cast<uint8_t *>(std::malloc(size_t(size)));
  const bool read = data && std::fseek(f, 0, SEEK_SET) == 0 && std::fread(data, 1, size_t(size), f) == size_t(size);
  std::fclose(f);
  const int ok = read ? boot_state_load_buffer(data, size_t(size), bios_checksum, entry_pc, cpu) : 0;
  std::free(data);
  return ok;
}

}  // extern "C"
