// state/snapshot/boot_state_write.cpp — writing the machine snapshot: the sinks, the
// sections in their fixed order, compression, the raw writer's VRAM mirror,
// the file and buffer forms and the one-shot boot capture.
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/spu.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_vram_dirty.h"
#include "input/sio/sio.h"
#include "platform/fs.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"
#include "runtime/include/qv_assert.h"
#include "state/snapshot/boot_state.h"
#include "state/snapshot/boot_state_internal.h"

namespace qv::state {
namespace {

// Serialises the live machine as a header followed by tagged sections, each with an id, an
// encoding and a stored length. All output passes through sink_put, which writes to a file or
// appends to a heap buffer, and the first failure ends the save. boot_state_save_to is the common
// path; the file and buffer forms set up a writer for it and then publish, hand over or discard
// the result. Raw writers also share a VRAM mirror and the GPU's dirty-row mask from one save to
// the next, so those two must change together.
constexpr uint64_t kFirstBufferGrowth = 262144;
// Starting capacities of 2 MiB and 12 MiB, not limits: sink_put enlarges the buffer when a
// snapshot needs more.
constexpr uint64_t kCompressedBufferStart = 2u * 1024 * 1024;
constexpr uint64_t kRawBufferStart = 12u * 1024 * 1024;
constexpr uint32_t kGteDataLzcs = 30, kGteDataLzcr = 31;

// A zero length succeeds before either sink is touched, so data is not read then. After a failure
// the output may hold part of a snapshot, and the caller must discard it.
bool sink_put(BootStateWriter &w, const void *data, uint64_t len) {
  if (!len) return true;
  if (w.file) {
    if (std::fwrite(data, 1, len, w.file) != len) return false;
    w.written += len;
    return true;
  }
  // An unsigned sum that wraps comes out smaller than w.written. Without this test it could pass
  // the capacity check and let memcpy run past the buffer.
  if (w.written + len < w.written) return false;
  if (w.written + len > w.capacity) {
    uint64_t cap = w.capacity ? w.capacity : kFirstBufferGrowth;
    // Capacity doubles until the data fits: with 2 MiB held, 1.5 MiB written and 3 MiB to add, it
    // goes 2, 4, 8. The check before each doubling keeps cap from wrapping to 0, which would loop
    // for ever.
    while (cap < w.written + len) {
      if (cap > UINT64_MAX / 2) return false;
      cap *= 2;
    }
    // Where size_t is narrower than 64 bits, the casts below would cut the size short.
    if (cap > SIZE_MAX) return false;
    // A failed realloc leaves the old block alive, so the result is held apart and w.buffer still
    // names the block that save_buffer must free.
    auto *grown = static_cast<uint8_t *>(std::realloc(w.buffer, size_t(cap)));
    if (!grown) return false;
    w.buffer = grown;
    w.capacity = cap;
  }
  QV_ASSERT(w.written + len <= w.capacity);
  std::memcpy(w.buffer + w.written, data, size_t(len));
  w.written += len;
  return true;
}

// The length is that of the payload as stored, after any compression. Encoding 0 is raw; encoding
// 1 is a four-byte unpacked size followed by the zlib stream, and the length counts those four
// bytes too.
bool put_section_header(BootStateWriter &w, uint32_t id, uint32_t encoding, uint64_t length) {
  uint8_t h[BOOT_STATE_SECTION_HEADER_BYTES];
  put_u32(h, id & 0xFFu);
  put_u32(h + 4, encoding);
  put_u64(h + 8, length);
  return sink_put(w, h, sizeof h);
}

// One section. Files compress payloads of 256 bytes or more at level 1 (the
// fastest: small register sections stay raw); when compression cannot be
// done the section is stored raw instead.
bool put_section(BootStateWriter &w, uint32_t id, const uint8_t *payload, uint64_t len) {
  // The upper limit exists because the unpacked size is stored in 32 bits; a longer payload goes
  // out raw.
  if (!w.raw && len >= BOOT_STATE_COMPRESS_MIN && len < (uint64_t(1) << 32)) {
    const uLong bound = compressBound(uLong(len));
    if (auto *block = static_cast<uint8_t *>(std::malloc(size_t(bound) + 4))) {
      // compress2 reads packed as the room available and overwrites it with the size produced, so
      // the lengths below must be taken after the call.
      uLongf packed = bound;
      put_u32(block, uint32_t(len));
      const bool ok = compress2(block + 4, &packed, payload, uLong(len), 1) == Z_OK;
      const bool wrote = ok && put_section_header(w, id, 1, uint64_t(packed) + 4) &&
                         sink_put(w, block, uint64_t(packed) + 4);
      std::free(block);
      // Once compression has worked, a failed write is final. Falling through to the raw form
      // could put a second header behind a partly written section.
      if (ok) return wrote;
    }
  }
  return put_section_header(w, id, 0, len) && sink_put(w, payload, len);
}

// A section produced by its owner: size query, a block of that size (one
// byte when it is 0), the owner's writer. A writer that fills less than it
// announced fails the snapshot.
template <typename WriteFn>
bool put_owned_section(BootStateWriter &w, uint32_t id, size_t size, WriteFn write) {
  // malloc(0) may return null, which would look like running out of memory; the owner's writer is
  // still told the true size of 0.
  auto *block = static_cast<uint8_t *>(std::malloc(size ? size : 1));
  if (!block) return false;
  const bool filled = write(block, size);
  const bool ok = filled && put_section(w, id, block, size);
  std::free(block);
  return ok;
}

// The words carry no tags, so their order is the format: general registers, pc, hi, lo, cop0, GTE
// data, GTE control. A loader has to read them in the same order.
bool put_cpu(BootStateWriter &w, const CPUState &cpu) {
  uint8_t p[BOOT_STATE_CPU_BYTES];
  uint8_t *o = p;
  auto word = [&o](uint32_t v) {
    put_u32(o, v);
    o += 4;
  };
  for (uint32_t r : cpu.gpr) word(r);
  word(cpu.pc);
  word(cpu.hi);
  word(cpu.lo);
  for (uint32_t r : cpu.cop0) word(r);
  for (uint32_t i = 0; i < 32; ++i) {
    if (i != kGteDataLzcr) {
      word(cpu.cop2_data[i]);
      continue;
    }
    // LZCR is derived, not kept: the count of leading bits of LZCS equal
    // to its sign bit (32 for 0 and for all ones).
    const uint32_t lzcs = cpu.cop2_data[kGteDataLzcs];
    // Inverting a negative value turns its leading ones into zeros that clz can count: 0xFFFF0000
    // becomes 0x0000FFFF and gives 16. Zero is handled apart because __builtin_clz is undefined
    // for it.
    const uint32_t v = (lzcs & 0x80000000u) ? ~lzcs : lzcs;
    word(v ? uint32_t(__builtin_clz(v)) : 32u);
  }
  for (uint32_t r : cpu.cop2_ctrl) word(r);
  QV_ASSERT(o == p + sizeof p);  // every word of the section, none past it
  return put_section(w, BOOT_STATE_SECTION_CPU, p, sizeof p);
}

bool put_vram(BootStateWriter &w) {
  VramMirror &m = vram_mirror();
  // This path leaves the mirror's pixels and the dirty mask alone. Clearing the mask here would
  // make the next raw save miss rows that changed since the mirror was last refreshed.
  if (!w.raw || !gpu_vram_dirty_tracking()) {
    auto *block = static_cast<uint16_t *>(std::malloc(BOOT_STATE_VRAM_BYTES));
    if (!block) return false;
    gr_vram_transfer_out(0, 0, kVramWidth, kVramHeight, block);
    m.last_incremental = false;
    m.last_dirty_rows = kVramHeight;
    const bool ok = put_section(w, BOOT_STATE_SECTION_VRAM, reinterpret_cast<uint8_t *>(block), BOOT_STATE_VRAM_BYTES);
    std::free(block);
    return ok;
  }
  const uint16_t *vram = gpu_get_vram();
  // With no VRAM pointer to copy from, the transfer fills the whole mirror, whatever the dirty
  // mask says.
  if (!vram) {
    gr_vram_transfer_out(0, 0, kVramWidth, kVramHeight, m.pixels);
    m.last_dirty_rows = kVramHeight;
    m.last_incremental = false;
  } else {
    const uint32_t dirty = uint32_t(gpu_vram_dirty_row_count());
    m.last_dirty_rows = dirty;
    // Copying only dirty rows is right only when the clean rows already match, so a mirror that
    // has not been filled yet takes everything.
    if (!m.valid || dirty >= kVramHeight) {
      std::memcpy(m.pixels, vram, BOOT_STATE_VRAM_BYTES);
      m.last_incremental = false;
    } else {
      const uint64_t *mask = gpu_vram_dirty_mask();
      // The mask holds one bit per row, 64 rows to a word: row 70 is bit 6 of word 1.
      for (uint32_t row = 0; row < kVramHeight; ++row)
        if (mask[row / 64] >> (row % 64) & 1u)
          std::memcpy(m.pixels + row * kVramWidth, vram + row * kVramWidth, kVramRowBytes);
      m.last_incremental = true;
    }
    // Optional cross-check of the mirror against a fresh transfer. A mismatch replaces the mirror,
    // so the section still carries the fresh pixels; if the block cannot be allocated, the check
    // is skipped.
    if (gpu_vram_dirty_verify_enabled()) {
      if (auto *fresh = static_cast<uint16_t *>(std::malloc(BOOT_STATE_VRAM_BYTES))) {
        gr_vram_transfer_out(0, 0, kVramWidth, kVramHeight, fresh);
        if (std::memcmp(fresh, m.pixels, BOOT_STATE_VRAM_BYTES) != 0) {
          std::fprintf(stderr, "quorvalen: VRAM dirty VERIFY FAIL dirty_rows=%u incr=%d — forcing full mirror\n",
                       m.last_dirty_rows, m.last_incremental ? 1 : 0);
          std::fflush(stderr);
          std::memcpy(m.pixels, fresh, BOOT_STATE_VRAM_BYTES);
          m.last_dirty_rows = kVramHeight;
          m.last_incremental = false;
        }
        std::free(fresh);
      }
    }
  }
  // The mask is cleared only after the mirror has taken the dirty rows. This holds even if the
  // write below fails, since the mirror is up to date whatever becomes of the sink.
  gpu_vram_dirty_clear();
  m.valid = true;
  return put_section(w, BOOT_STATE_SECTION_VRAM, reinterpret_cast<const uint8_t *>(m.pixels),
                     BOOT_STATE_VRAM_BYTES);
}

bool put_u32_section(BootStateWriter &w, uint32_t id, uint32_t v) {
  uint8_t p[4];
  put_u32(p, v);
  return put_section(w, id, p, sizeof p);
}

// The two flags come from the caller rather than being queried again, so the optional sections
// written here agree with the count already in the header.
bool write_sections(BootStateWriter &w, CPUState &cpu, bool mod_memory, bool cycle_scale) {
  using Cap = size_t;
  if (!put_cpu(w, cpu)) return false;
  const uint8_t *ram = memory_get_ram_ptr();
  const uint8_t *scratch = memory_get_scratchpad_ptr();
  if (!ram || !scratch) return false;
  if (!put_section(w, BOOT_STATE_SECTION_RAM, ram, memory_get_ram_bytes())) return false;
  if (!put_section(w, BOOT_STATE_SECTION_SCRATCHPAD, scratch, BOOT_STATE_SCRATCHPAD_BYTES)) return false;
  if (mod_memory && !put_owned_section(w, BOOT_STATE_SECTION_MOD_MEMORY, psx_mod_memory_snapshot_bytes(),
                                       [](uint8_t *b, Cap n) { return psx_mod_memory_snapshot_write(b, n) == n; }))
    return false;
  if (!put_owned_section(w, BOOT_STATE_SECTION_INTERRUPTS, interrupts_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return interrupts_snapshot_write(b, n) == n; }) ||
      !put_owned_section(w, BOOT_STATE_SECTION_TIMERS, timers_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return timers_snapshot_write(b, n) == n; }))
    return false;
  // Flushed before the size query and the writer run, so the cycle section is taken with no batch
  // pending.
  psx_cyc_batch_flush();
  if (!put_owned_section(w, BOOT_STATE_SECTION_CYCLES, psx_cycles_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return psx_cycles_snapshot_write(b, n) == n; }) ||
      !put_owned_section(w, BOOT_STATE_SECTION_GPU, gpu_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return gpu_snapshot_write(b) == n; }) ||
      !put_vram(w))
    return false;
  // No byte count is compared here, so this section fails only on allocation or in the sink.
  if (!put_owned_section(w, BOOT_STATE_SECTION_SPU, spu_snapshot_bytes(), [](uint8_t *b, Cap) {
        spu_snapshot_write(b);
        return true;
      }))
    return false;
  const uint8_t *spu_ram = spu_get_ram_ptr();
  if (!spu_ram || !put_section(w, BOOT_STATE_SECTION_SPU_RAM, spu_ram, spu_get_ram_bytes())) return false;
  if (!put_owned_section(w, BOOT_STATE_SECTION_CDROM, cdrom_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return cdrom_snapshot_write(b) == n; }) ||
      !put_owned_section(w, BOOT_STATE_SECTION_DMA, dma_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return dma_snapshot_write(b, n) == n; }) ||
      !put_owned_section(w, BOOT_STATE_SECTION_SIO, sio_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return sio_snapshot_write(b, n) == n; }) ||
      !put_owned_section(w, BOOT_STATE_SECTION_MDEC, mdec_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return mdec_snapshot_write(b, n) == n; }) ||
      !put_owned_section(w, BOOT_STATE_SECTION_ICACHE, psx_icache_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return psx_icache_snapshot_write(b, n) == n; }) ||
      !put_owned_section(w, BOOT_STATE_SECTION_DIRTY_RAM, dirty_ram_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return dirty_ram_snapshot_write(b, n) == n; }))
    return false;
  if (!put_u32_section(w, BOOT_STATE_SECTION_GAME_STARTED, fntrace_is_game_started() ? 1u : 0u)) return false;
  if (!put_owned_section(w, BOOT_STATE_SECTION_SPU_CD, spu_cd_snapshot_bytes(),
                         [](uint8_t *b, Cap n) { return spu_cd_snapshot_write(b) == n; }) ||
      !put_owned_section(w, BOOT_STATE_SECTION_PIPELINE_TIMING, psx_pipeline_timing_snapshot_bytes(),
                         [&cpu](uint8_t *b, Cap n) { return psx_pipeline_timing_snapshot_write(&cpu, b, n) == n; }))
    return false;
  if (cycle_scale && !put_owned_section(w, BOOT_STATE_SECTION_GUEST_CYCLE_SCALE,
                                        psx_guest_cycle_scale_snapshot_bytes(),
                                        [](uint8_t *b, Cap n) { return psx_guest_cycle_scale_snapshot(b, n) == n; }))
    return false;
  return true;
}

// On success the caller owns *out and releases it with free; *out_len is the bytes written, not
// the capacity. Both outputs are cleared before anything can fail, so a failed save leaves null
// and 0.
int save_buffer(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t **out, size_t *out_len, bool raw) {
  if (!out || !out_len) return 0;
  *out = nullptr;
  *out_len = 0;
  BootStateWriter w{};
  w.raw = raw ? 1 : 0;
  w.capacity = raw ? kRawBufferStart : kCompressedBufferStart;
  w.buffer = static_cast<uint8_t *>(std::malloc(size_t(w.capacity)));
  if (!w.buffer) return 0;
  if (!boot_state_save_to(&w, cpu, bios_checksum, entry_pc)) {
    // Frees w.buffer as it stands now, since sink_put may have moved the block.
    std::free(w.buffer);
    return 0;
  }
  *out = w.buffer;
  *out_len = size_t(w.written);
  return 1;
}

}  // namespace
}  // namespace qv::state

using namespace qv::state;

extern "C" {

// The writer must arrive with its sink and raw flag set, and its file or buffer stays the caller's
// to release on either result.
int boot_state_save_to(BootStateWriter *writer, CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc) {
  if (!writer || !cpu) return 0;
  // Every device state must refer to the same cycle.
  psx_cyc_batch_flush();
  psx_devices_service_to_now();
  spu_catch_up();

  // Each optional section is decided once, for both the header's count and write_sections. A cycle
  // scale of 1 is left out of the snapshot.
  const bool mod_memory = psx_mod_memory_snapshot_bytes() != 0;
  const bool cycle_scale = psx_guest_cycle_scale_config() != 1;
  uint8_t h[BOOT_STATE_HEADER_BYTES];
  // The eighth word is the section count: 19 that are always written plus the optional ones, so 21
  // with both. A section added to write_sections must be counted here as well.
  const uint32_t words[9] = {BOOT_STATE_MAGIC,
                             BOOT_STATE_VERSION,
                             bios_checksum,
                             entry_pc,
                             BOOT_STATE_CODEGEN_HASH,
                             BOOT_STATE_ABI_TAG,
                             BOOT_STATE_CODEGEN_VERSION,
                             19u + (mod_memory ? 1u : 0u) + (cycle_scale ? 1u : 0u),
                             boot_state_layout_cookie()};
  for (int i = 0; i < 9; ++i) put_u32(h + 4 * i, words[i]);
  return sink_put(*writer, h, sizeof h) && write_sections(*writer, *cpu, mod_memory, cycle_scale) ? 1 : 0;
}

int boot_state_save(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, const char *path) {
  if (!cpu || !path || !path[0]) return 0;
  // Written beside the target and moved over it, so a failed or torn save
  // never costs the previous file.
  qv::platform::SiblingFile file(path);
  std::FILE *f = file.stream();
  if (!f) return 0;
  // Zero initialisation leaves raw at 0, so large sections in a file are compressed.
  BootStateWriter w{};
  w.file = f;
  if (!boot_state_save_to(&w, cpu, bios_checksum, entry_pc)) return 0;  // the sibling goes with file
  // Writing every section is not enough for success; the file must also have been moved into
  // place.
  return file.commit() == qv::platform::Publish::kOk ? 1 : 0;
}

int boot_state_save_buffer(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t **out,
                           size_t *out_len) {
  return save_buffer(cpu, bios_checksum, entry_pc, out, out_len, false);
}

// Skips compression, giving a larger buffer sooner, and can reuse the VRAM mirror.
int boot_state_save_buffer_raw(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t **out,
                               size_t *out_len) {
  return save_buffer(cpu, bios_checksum, entry_pc, out, out_len, true);
}

// Only records the request; nothing is saved here. A null path is stored as an empty one, which
// boot_state_save refuses.
void boot_state_set_capture(const char *path, uint32_t bios_checksum, uint32_t entry_pc) {
  BootCapture &c = boot_capture();
  c.path = path ? path : "";
  c.bios_checksum = bios_checksum;
  c.entry_pc = entry_pc;
  c.save = boot_state_save;
}

}  // extern "C"
