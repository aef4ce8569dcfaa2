// plugins/kesto/kesto_block_delta_plugin.cpp — "kesto.block_delta": revised
// entries of the archive KQ.CDD on a stock disc. When the game starts
// reading a replaced entry the read is lengthened to the revised size;
// when the read completes, the stock bytes are checked, the revised entry
// assembled and checked, and written into RAM as the CD-ROM DMA would.
// Activation checks the table and that the disc's KQ.CDD and KQ.IDX are
// the stock files the table was made for.
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "disc/sha256.h"
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_block_delta.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/qv_assert.h"

// No revised archive entries ship with this build: the plugin stays disabled.
extern const uint8_t kesto_block_delta[] = {0};
extern const uint32_t kesto_block_delta_size = 0;

namespace {
using namespace qv::plugins::kesto;

constexpr char kFileId[10] = "\\KQ.CDD;1";  // with its NUL: the file identifier the loader names
constexpr uint32_t kBitReading = 0x08, kBitComplete = 0x10;
constexpr uint32_t kFirstRamEnd = 0x200000;

struct BlockDeltaState {
  bool enabled = false;
  std::optional<KqbdTable> table;
  std::vector<uint8_t> stock, fresh;  // the largest buffer size each
};
BlockDeltaState s;

const uint8_t *s_table_data = kesto_block_delta;
size_t s_table_size = kesto_block_delta_size;

// Per-entry counter names; the counter registry keeps the pointers, so the
// names live until the process ends.
char s_resized_names[256][48];
char s_rebuilt_names[256][48];

const char *entry_counter(char (&slots)[256][48], const char *what, uint32_t entry) {
  char *name = slots[entry & 0xFF];
  if (!name[0]) std::snprintf(name, 48, "kesto.block_delta.%s.b%03u", what, entry & 0xFF);
  return name;
}

void count(const char *name) { psx_mod_counter_add(name, 1); }

void kqbd_session_reset() { s = BlockDeltaState{}; }

// Activation's disc checks, in order; the counter of the first that fails.
const char *disc_refusal(const KqbdTable &t) {
  uint32_t lba = 0, size = 0;
  if (!psx_mod_disc_file_extent("KQ.CDD", &lba, &size)) return "kesto.block_delta.disabled_no_cdd";
  if (size != t.stock_cdd_size) return "kesto.block_delta.disabled_cdd_size";
  uint32_t idx_size = 0;
  if (!psx_mod_read_disc_file("KQ.IDX", nullptr, 0, &idx_size) || idx_size < 8) return "kesto.block_delta.disabled_no_idx";
  std::vector<uint8_t> index(idx_size);
  if (!psx_mod_read_disc_file("KQ.IDX", index.data(), idx_size, &idx_size)) return "kesto.block_delta.disabled_no_idx";
  uint8_t digest[32];
  psx_sha256_compute(index.data(), index.size(), digest);
  if (std::memcmp(digest, t.stock_idx_sha, 32) != 0) return "kesto.block_delta.disabled_idx_hash";
  if (!kqbd_index_matches(t, index.data(), index.size())) return "kesto.block_delta.disabled_idx_extent";
  return nullptr;
}

void kqbd_activate() {
  kqbd_session_reset();
  if (s_table_size == 0) {
    count("kesto.block_delta.disabled_no_data");
    return;
  }
  KqbdTable table;
  try {
    if (!kqbd_parse(s_table_data, s_table_size, &table, nullptr)) {
      count("kesto.block_delta.disabled_format");
      return;
    }
    s.stock.assign(table.largest_buffer, 0);
    s.fresh.assign(table.largest_buffer, 0);
  } catch (const std::bad_alloc &) {
    kqbd_session_reset();
    count("kesto.block_delta.disabled_format");
    return;
  }
  if (const char *refusal = disc_refusal(table)) {
    kqbd_session_reset();
    count(refusal);
    return;
  }
  s.table = std::move(table);
  s.enabled = true;
  count("kesto.block_delta.armed");
}

const KqbdBlock *block_at(uint32_t archive_offset) {
  for (const KqbdBlock &b : s.table->blocks)
    if (b.offset == archive_offset) return &b;
  return nullptr;
}

bool guest_text_equals(uint32_t address, const char *text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i)
    if (psx_mod_read_byte(address + i) != uint8_t(text[i])) return false;
  return true;
}

// The loader starts a read: a0 names the file, a1 must be 0.
int kqbd_read(CPUState *cpu) {
  if (!s.enabled || (psx_mod_read_word(addr::kLoaderFlags) & kBitReading) || cpu->gpr[kA1] != 0) return 0;
  const KqbdBlock *b = block_at(psx_mod_read_word(addr::kReadStart));
  if (!b || psx_mod_read_word(addr::kReadEnd) != b->offset + b->stock_length) return 0;
  if (!guest_text_equals(cpu->gpr[kA0], kFileId, sizeof kFileId)) return 0;
  count("kesto.block_delta.target_reads");
  if (b->buffer_size == b->stock_length) return 0;
  psx_mod_write_word(addr::kReadEnd, b->offset + b->buffer_size);
  count("kesto.block_delta.resized");
  count(entry_counter(s_resized_names, "resized", b->entry));
  return 0;
}

bool destination_usable(uint32_t d, uint32_t length) {
  const uint32_t phys = physical(d);
  return (d & 3u) == 0 && d <= 0xBFFFFFFFu && (phys & 0x1FE00000u) == 0 && kFirstRamEnd - phys >= length;
}

// The loader polls a read; once it has completed, the revised entry
// replaces the stock one in the destination buffer.
int kqbd_poll(CPUState *cpu) {
  if (!s.enabled || (psx_mod_read_word(addr::kLoaderFlags) & (kBitReading | kBitComplete)) != (kBitReading | kBitComplete))
    return 0;
  const KqbdBlock *b = block_at(psx_mod_read_word(addr::kReadStart));
  if (!b || psx_mod_read_word(addr::kReadByteCount) != b->buffer_size) return 0;
  if (!guest_text_equals(addr::kReadFileName, kFileId, sizeof kFileId)) return 0;

  const uint32_t destination = psx_mod_read_word(addr::kReadDestination);
  func_override_call_original(cpu);
  if (int32_t(cpu->gpr[kV0]) <= 0) return 1;
  if (!destination_usable(destination, b->buffer_size)) {
    count("kesto.block_delta.bad_buffer");
    return 1;
  }
  // The table's reader held every block to whole sectors, and the buffers
  // were made as large as its largest block.
  QV_ASSERT(b->buffer_size % 4 == 0 && b->buffer_size <= s.stock.size() && b->buffer_size <= s.fresh.size());
  for (uint32_t at = 0; at < b->buffer_size; at += 4) {
    const uint32_t w = psx_mod_read_word(destination + at);
    for (uint32_t k = 0; k < 4; ++k) s.stock[at + k] = uint8_t(w >> (8 * k));
  }
  uint8_t digest[32];
  psx_sha256_compute(s.stock.data(), b->stock_length, digest);
  if (std::memcmp(digest, b->stock_sha, 32) != 0) {
    psx_sha256_compute(s.stock.data(), b->revised_length, digest);
    count(std::memcmp(digest, b->revised_sha, 32) == 0 ? "kesto.block_delta.already_rebuilt"
                                                        : "kesto.block_delta.hash_miss");
    return 1;
  }
  kqbd_assemble(*s.table, *b, s.stock.data(), s.fresh.data());
  psx_sha256_compute(s.fresh.data(), b->revised_length, digest);
  if (std::memcmp(digest, b->revised_sha, 32) != 0) {
    count("kesto.block_delta.rebuild_mismatch");
    return 1;
  }
  if (psx_mod_dma_write_ram(destination, s.fresh.data(), b->revised_length, -1)) {
    count("kesto.block_delta.rebuilt");
    count(entry_counter(s_rebuilt_names, "rebuilt", b->entry));
  } else {
    count("kesto.block_delta.write_failed");
  }
  return 1;
}
}  // namespace

namespace qv::plugins::kesto {
void kesto_block_delta_use_table(const uint8_t *data, size_t size) {
  s_table_data = data ? data : kesto_block_delta;
  s_table_size = data ? size : kesto_block_delta_size;
}
}  // namespace qv::plugins::kesto

void kesto_register_block_delta_plugin() {
  constexpr const char *kId = "kesto.block_delta";
  static constexpr uint32_t kReadGuard[] = {0x8F820430, 0x27BDFFD0};
  static constexpr uint32_t kPollGuard[] = {0x8F820430, 0x27BDFFE8};
  psx_mod_register_activation_plugin(kId, kqbd_activate);
  psx_mod_register_session_reset_plugin(kId, kqbd_session_reset);
  psx_mod_register_function_override("kesto.block_delta:read", addr::kArchiveRead, kqbd_read, kReadGuard, 2, 0);
  psx_mod_register_function_override("kesto.block_delta:poll", addr::kArchivePoll, kqbd_poll, kPollGuard, 2, -1);
}
