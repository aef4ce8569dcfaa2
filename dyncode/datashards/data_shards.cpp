// dyncode/datashards/data_shards.cpp — data shards: a call of a guest function is
// recorded byte by byte through the bus's notes (what it read before writing
// it, what it wrote), kept as a ".dss" file per shard in the game's
// "datashards" folder, and a later call with the same key, arguments and
// read bytes is answered by storing the written bytes, setting the
// caller-saved registers and charging the recorded cycles.
//
// The notes run on every guest access while recording, so they only test
// and set byte flags; the touched-page list bounds the clearing work.
#include "dyncode/datashards/data_shards.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "disc/crc32.h"
#include "dyncode/datashards/data_shard_file.h"
#include "platform/fs.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"
#include "platform/fs.h"

namespace {

using qv::dyncode::DataShardRange;
using qv::dyncode::DataShardRecord;
constexpr uint32_t kSpace = qv::dyncode::kDataShardSpace;
constexpr uint32_t kScratch = 0x800000u;
// Rounded up, so the 0x400 scratchpad bytes after the RAM indices get a short page of their own:
// 2049 pages in all.
constexpr uint32_t kPages = (kSpace + 4095) / 4096;
// Limit on the byte flags one recording may set; a byte first read and then written counts twice.
constexpr uint32_t kBudget = 0x400000u;
constexpr int kBuckets = 64;
constexpr int kLoadedKeys = 256;
using Range = DataShardRange;

// A record held in memory, linked into one bucket chain that owns it. read_crc only helps to name
// the file; a match compares the bytes themselves.
struct DataShard : DataShardRecord {
  DataShard *next = nullptr;
  uint32_t read_crc = 0;
  uint32_t replays = 0;
};

// Each counted poisoning raises captures_poisoned and exactly one of the poison_ causes. shards
// counts those loaded from files as well as those captured.
struct Stats {
  uint64_t enters, replays, captures_armed, captures_ok, captures_poisoned, verify_fail, bytes_replayed, cyc_credited;
  uint32_t last_key, last_poison_key, shards, poison_mmio, poison_dma, poison_thread, poison_budget, poison_stale;
};

// The single state behind all functions here, so one recording can run at a time. The arm_ fields
// describe the call being recorded and mean something only while g_ds_recording is set.
struct DsState {
  bool enabled = false;
  std::string folder;
  DataShard *buckets[kBuckets] = {};
  uint32_t loaded[kLoadedKeys] = {};
  int loaded_n = 0;
  // Capture.
  uint32_t arm_key = 0;
  CPUState *arm_cpu = nullptr;
  uint32_t arm_sp = 0, arm_ra = 0, arm_args[4] = {};
  uint64_t arm_cyc0 = 0;
  bool poisoned = false;
  // Three parallel arrays indexed by classify()'s index. rd_orig is meaningful only where rd_flag
  // is set, which is why it is never cleared between recordings.
  std::unique_ptr<uint8_t[]> rd_flag, wr_flag, rd_orig;
  uint8_t page_touched[kPages] = {};
  uint32_t pages[kPages] = {};
  uint32_t npages = 0;
  uint32_t bytes_touched = 0;
  Stats st = {};
};
DsState s;

// The last page holds 0x800400 - 2048 * 4096 = 1024 bytes; treating it as full would run past the
// flag arrays.
uint32_t page_len(uint32_t p) { return p + 1 == kPages ? kSpace - p * 4096 : 4096; }

void free_all() {
  for (DataShard *&head : s.buckets) {
    while (head) {
      DataShard *n = head->next;
      delete head;
      head = n;
    }
  }
}

// Defined after s and therefore destroyed before it, while the bucket heads still exist. DsState
// holds the chains as raw pointers and would not delete them.
struct FreeAtExit {
  ~FreeAtExit() { free_all(); }
} s_free_at_exit;

// Index of a guest address: 0 recorded (index set), 1 ignored (BIOS ROM), 2 I/O.
int classify(uint32_t addr, uint32_t &index) {
  const uint32_t phys = addr & 0x1FFFFFFFu;
  // With the segment bits gone, 0x80001000 and 0xA0001000 share index 0x1000. Addresses below 8
  // MiB are folded by the RAM mask, so mirrors of one byte share its flags too.
  if ((phys & 0x1F800000u) == 0) {
    index = phys & g_psx_ram_mask;
    return 0;
  }
  if (phys >= 0x1F800000u && phys < 0x1F800400u) {
    index = kScratch + (phys - 0x1F800000u);
    return 0;
  }
  return phys >= 0x1FC00000u ? 1 : 2;
}

// Reads the backing arrays directly, so looking at memory here sends no note of its own.
uint8_t byte_at(uint32_t index) {
  if (index >= kScratch) return memory_get_scratchpad_ptr()[index - kScratch];
  return g_psx_ram[index & g_psx_ram_mask];
}

// Only the first cause of a recording counts. Recording stays on after it, but note() returns
// early, and the matching return throws the capture away.
void poison(uint32_t &cause) {
  if (!g_ds_recording || s.poisoned) return;
  ++s.st.captures_poisoned;
  ++cause;
  s.poisoned = true;
  s.st.last_poison_key = s.arm_key;
}

void touch_page(uint32_t index) {
  const uint32_t p = index / 4096;
  QV_ASSERT_HOT(p < kPages);  // note() stops at the end of the space
  if (s.page_touched[p]) return;
  QV_ASSERT_HOT(s.npages < kPages);  // each page is listed once
  s.page_touched[p] = 1;
  s.pages[s.npages++] = p;
}

// Sorts each byte into the call's inputs, its outputs or both. A byte read and later written is in
// both sets; one written first and read afterwards is an output only, since its value came from
// the call itself.
void note(uint32_t addr, int bytes, bool write) {
  if (!g_ds_recording || s.poisoned) return;
  uint32_t index = 0;
  const int cls = classify(addr, index);
  if (cls == 1) return;
  if (cls == 2) return poison(s.st.poison_mmio);
  for (int i = 0; i < bytes; ++i) {
    const uint32_t at = index + static_cast<uint32_t>(i);
    if (at >= kSpace) break;
    if (write) {
      if (s.wr_flag[at]) continue;
      s.wr_flag[at] = 1;
    } else {
      if (s.wr_flag[at] || s.rd_flag[at]) continue;
      s.rd_flag[at] = 1;
      // Saved at the first read, because the call may overwrite the byte before the shard is
      // built.
      s.rd_orig[at] = byte_at(at);
    }
    touch_page(at);
    if (++s.bytes_touched > kBudget) return poison(s.st.poison_budget);
  }
}

// Clears just the pages listed as touched, so a small recording costs little. With no page listed
// it does not use the flag arrays.
void discard_capture() {
  for (uint32_t i = 0; i < s.npages; ++i) {
    const uint32_t p = s.pages[i];
    std::memset(&s.rd_flag[p * 4096], 0, page_len(p));
    std::memset(&s.wr_flag[p * 4096], 0, page_len(p));
    s.page_touched[p] = 0;
  }
  s.npages = 0;
  s.bytes_touched = 0;
  s.poisoned = false;
}

// Maximal runs of flagged bytes over the touched pages in ascending order.
void runs(const uint8_t *flag, std::vector<Range> &out) {
  out.reserve(64);
  for (uint32_t i = 0; i < s.npages; ++i) {
    const uint32_t p = s.pages[i];
    for (uint32_t at = p * 4096; at < p * 4096 + page_len(p); ++at) {
      if (!flag[at]) continue;
      // Runs also join across a page border: flagged bytes 4095 and 4096 become {4095, 2}. This
      // needs s.pages sorted beforehand, or neighbouring pages would give split, unordered ranges.
      if (!out.empty() && out.back().index + out.back().length == at)
        ++out.back().length;
      else
        out.push_back({at, 1});
    }
  }
}

// Takes ownership of d. The key's low two bits are left out of the bucket number: 0x80010008 goes
// to bucket 2. New shards go in front and are tried first.
void put_shard(DataShard *d) {
  DataShard *&head = s.buckets[(d->key >> 2) & (kBuckets - 1)];
  d->next = head;
  head = d;
  ++s.st.shards;
}

uint32_t total(const std::vector<Range> &r) {
  uint32_t n = 0;
  for (const Range &x : r) n += x.length;
  return n;
}

void persist(const DataShard &d) {
  // Without a folder, shards live in memory only.
  if (s.folder.empty()) return;
  char name[1200];
  std::snprintf(name, sizeof name, "%s/%08X_%08X.dss", s.folder.c_str(), d.key, d.read_crc);
  // Published whole: a file cut short by a crash is never left under the name.
  (void)qv::platform::publish_file(name, qv::dyncode::data_shard_encode(d));
}

// Reads one file; null when it is not a whole shard of this key. Only a
// regular file is opened, without waiting: a FIFO named like a shard is
// passed over.
DataShard *read_shard(const std::string &path, uint32_t key) {
  FILE *f = qv::platform::open_regular_file(path.c_str());
  if (!f) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  // No whole shard is larger: every range names at least one byte of the space, twice over.
  constexpr size_t kLargest = 124 + 2 * 9 * static_cast<size_t>(kSpace);
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= kLargest) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  // Reading stops soon after the limit is passed, so an oversized file is dropped here without
  // being read to its end.
  if (bytes.size() > kLargest) return nullptr;
  auto d = std::make_unique<DataShard>();
  if (!qv::dyncode::data_shard_decode(bytes.data(), bytes.size(), key, *d)) return nullptr;
  // The file does not store this checksum, so it is computed again from the read bytes.
  d->read_crc = crc32_compute(d->read_data.data(), d->read_data.size());
  return d.release();
}

// Reads a key's files once. Keys beyond the table are never loaded, so no
// entry reads the folder again.
void load_key(uint32_t key) {
  for (int i = 0; i < s.loaded_n; ++i)
    if (s.loaded[i] == key) return;
  if (s.loaded_n >= kLoadedKeys) return;
  // Entered before the folder is opened, so a key with no files, or no folder, is not looked up
  // again either.
  s.loaded[s.loaded_n++] = key;
  if (s.folder.empty()) return;
  DIR *dir = opendir(s.folder.c_str());
  if (!dir) return;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%08X_", key);
  while (const dirent *e = readdir(dir)) {
    const size_t n = std::strlen(e->d_name);
    // 13 is the 9 characters of the prefix plus the 4 of ".dss"; a shorter name could not hold
    // both.
    if (n < 13 || std::strncmp(e->d_name, prefix, 9) != 0 || std::strcmp(e->d_name + n - 4, ".dss") != 0) continue;
    // Running out of memory on one file skips that file and goes on with the next.
    try {
      if (DataShard *d = read_shard(s.folder + "/" + e->d_name, key)) put_shard(d);
    } catch (const std::bad_alloc &) {
    }
  }
  closedir(dir);
}

// read_data is the ranges' bytes joined end to end, so off runs on across ranges. It stays in
// bounds because capture and decoding both make the lengths add up to the data. A shard that read
// nothing matches at once.
bool inputs_match(const DataShard &d) {
  size_t off = 0;
  for (const Range &r : d.read_ranges)
    for (uint32_t i = 0; i < r.length; ++i)
      if (byte_at(r.index + i) != d.read_data[off++]) return false;
  return true;
}

// Puts the recorded outcome in place of running the function. Memory and registers come before the
// cycles, so an interrupt taken while they are charged sees the finished call.
void replay(CPUState *cpu, DataShard &d) {
  ++d.replays;
  ++s.st.replays;
  size_t off = 0;
  for (const Range &r : d.write_ranges) {
    for (uint32_t i = 0; i < r.length; ++i) {
      const uint32_t at = r.index + i;
      // Turns an index back into a guest address: 0x800010 becomes 0x1F800010 in the scratchpad,
      // 0x1234 becomes 0x80001234 in RAM.
      const uint32_t addr = at >= kScratch ? 0x1F000000u + at : 0x80000000u + at;
      psx_write_byte(addr, d.write_data[off++]);
    }
    // The tracker takes the physical offset: a KSEG0 address would lie beyond RAM and mark nothing.
    if (r.index < kScratch) dirty_ram_mark_executable_range(r.index, r.length);
  }
  // The slot order must mirror the one psx_datashard_ret fills, and it is also the order in the
  // file.
  for (int i = 1; i <= 15; ++i) cpu->gpr[i] = d.exit_regs[i - 1];
  cpu->gpr[24] = d.exit_regs[15];
  cpu->gpr[25] = d.exit_regs[16];
  cpu->hi = d.exit_regs[17];
  cpu->lo = d.exit_regs[18];
  s.st.bytes_replayed += d.write_data.size();
  // Charged in steps with an interrupt check after each, so a long call does not hold interrupts
  // off until its end: 5000 cycles go as 2048, 2048 and 904. A shard of 0 cycles makes no check.
  for (uint64_t left = d.cycles; left > 0;) {
    const uint32_t step = left > 2048 ? 2048 : static_cast<uint32_t>(left);
    psx_advance_cycles(step);
    psx_check_interrupts_at(cpu, cpu->gpr[31]);
    left -= step;
  }
  s.st.cyc_credited += d.cycles;
  cpu->pc = cpu->gpr[31];
}

// Starts recording a call. On false nothing has been armed and the call simply runs unrecorded.
bool arm(CPUState *cpu, uint32_t key) {
  if (!s.rd_flag) {
    s.rd_flag.reset(new (std::nothrow) uint8_t[kSpace]());
    s.wr_flag.reset(new (std::nothrow) uint8_t[kSpace]());
    s.rd_orig.reset(new (std::nothrow) uint8_t[kSpace]());
    // All three or none: the test above looks at rd_flag alone, so a partial set must not survive.
    if (!s.rd_flag || !s.wr_flag || !s.rd_orig) {
      s.rd_flag.reset();
      s.wr_flag.reset();
      s.rd_orig.reset();
      return false;
    }
  }
  discard_capture();
  s.arm_key = key;
  s.arm_cpu = cpu;
  // Stack pointer and return address identify the recorded call's own return among those of the
  // functions it calls.
  s.arm_sp = cpu->gpr[29];
  s.arm_ra = cpu->gpr[31];
  std::memcpy(s.arm_args, &cpu->gpr[4], sizeof s.arm_args);
  s.arm_cyc0 = psx_get_cycle_count();
  ++s.st.captures_armed;
  g_ds_recording = 1;
  // Called after every change of g_ds_recording in this layer; a new place that sets the flag
  // needs it too.
  psx_store_plain_refresh();
  return true;
}

}  // namespace

extern "C" {

void ds_init(const char *cache_root, const char *game_id) {
  if (!cache_root || !game_id) return;
  char path[1024];
  std::snprintf(path, sizeof path, "%s/%s/datashards", cache_root, game_id);
  s.folder = path;
  // Level by level; an existing folder is no error.
  for (size_t i = 1; i <= s.folder.size() && i < 1100; ++i) {
    // Stops at each separator and at the full length: "/tmp/c/G/datashards" tries "/tmp",
    // "/tmp/c", "/tmp/c/G" and then the whole path.
    if (i < s.folder.size() && s.folder[i] != '/' && s.folder[i] != '\\') continue;
    // Prefixes of one or two characters, such as a drive "C:", are not created.
    if (i <= 2) continue;
    const std::string prefix = s.folder.substr(0, i);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) break;
  }
}

void ds_set_enabled(int on) { s.enabled = on != 0; }

// Looks for a shard whose key, four argument registers and read bytes all match, and replays the
// first. Otherwise it arms a recording and returns 0, so the caller runs the function as usual.
int psx_datashard_enter(CPUState *cpu, uint32_t key) {
  if (!s.enabled) return 0;
  ++s.st.enters;
  s.st.last_key = key;
  // No lookup or replay happens during a recording. A nested call with another key just runs, and
  // its accesses count for the outer one; the same key again, or another CPU state, spoils the
  // recording.
  if (g_ds_recording) {
    if (cpu == s.arm_cpu && key != s.arm_key) return 0;  // nested: part of the outer call
    poison(s.st.poison_stale);
    return 0;
  }
  load_key(key);
  for (DataShard *d = s.buckets[(key >> 2) & (kBuckets - 1)]; d; d = d->next) {
    if (d->key != key || std::memcmp(d->args, &cpu->gpr[4], sizeof d->args) != 0) continue;
    if (!inputs_match(*d)) {
      // Counted per shard, so one call can add several when the arguments match but memory
      // differs.
      ++s.st.verify_fail;
      continue;
    }
    replay(cpu, *d);
    return 1;
  }
  arm(cpu, key);
  return 0;
}

// Ends the recording and builds the shard. It must see the registers as they are at the return,
// with stack pointer and return address back at their entry values; any other return is ignored.
void psx_datashard_ret(CPUState *cpu) {
  if (!g_ds_recording || cpu != s.arm_cpu || cpu->gpr[29] != s.arm_sp || cpu->gpr[31] != s.arm_ra) return;
  g_ds_recording = 0;
  psx_store_plain_refresh();
  if (s.poisoned) return discard_capture();
  DataShard *d = nullptr;
  // Everything that builds the shard is inside the try, and unique_ptr frees a half-built one, so
  // lack of memory costs just this capture.
  try {
    auto shard = std::make_unique<DataShard>();
    shard->key = s.arm_key;
    std::memcpy(shard->args, s.arm_args, sizeof shard->args);
    // Pages are listed in the order of first touch, but runs() needs them ascending.
    std::sort(s.pages, s.pages + s.npages);
    runs(s.rd_flag.get(), shard->read_ranges);
    runs(s.wr_flag.get(), shard->write_ranges);
    shard->read_data.reserve(total(shard->read_ranges));
    // Inputs come from the values saved at first read, while outputs below come from memory as it
    // stands now, so only the last value written to a byte is kept.
    for (const Range &r : shard->read_ranges)
      for (uint32_t i = 0; i < r.length; ++i) shard->read_data.push_back(s.rd_orig[r.index + i]);
    shard->write_data.reserve(total(shard->write_ranges));
    for (const Range &r : shard->write_ranges)
      for (uint32_t i = 0; i < r.length; ++i) shard->write_data.push_back(byte_at(r.index + i));
    for (int i = 1; i <= 15; ++i) shard->exit_regs[i - 1] = cpu->gpr[i];
    shard->exit_regs[15] = cpu->gpr[24];
    shard->exit_regs[16] = cpu->gpr[25];
    shard->exit_regs[17] = cpu->hi;
    shard->exit_regs[18] = cpu->lo;
    shard->cycles = psx_get_cycle_count() - s.arm_cyc0;
    shard->read_crc = crc32_compute(shard->read_data.data(), shard->read_data.size());
    d = shard.release();
  } catch (const std::bad_alloc &) {
    return discard_capture();
  }
  // Stored in memory before the file is written, so the shard can be replayed whether or not
  // publishing succeeds. The bucket chain owns d from here on.
  put_shard(d);
  ++s.st.captures_ok;
  persist(*d);
  discard_capture();
}

void ds_note_read(uint32_t addr, int bytes) { note(addr, bytes, false); }
void ds_note_write(uint32_t addr, int bytes) { note(addr, bytes, true); }
void ds_note_dma_write(void) { poison(s.st.poison_dma); }
void ds_note_mmio(void) { poison(s.st.poison_mmio); }
void ds_note_thread_switch(void) { poison(s.st.poison_thread); }

int ds_stats_json(char *buffer, size_t size) {
  if (!buffer || !size) return 0;
  const Stats &t = s.st;
  // snprintf reports the full length, so a result of size or more means the text was cut short.
  return std::snprintf(
      buffer, size,
      "\"enabled\":%d,\"enters\":%llu,\"replays\":%llu,\"captures_armed\":%llu,\"captures_ok\":%llu,"
      "\"captures_poisoned\":%llu,\"verify_fail\":%llu,\"shards\":%u,\"bytes_replayed\":%llu,\"cyc_credited\":%llu,"
      "\"recording\":%d,\"last_key\":\"0x%08X\",\"last_poison_key\":\"0x%08X\",\"poison_mmio\":%u,\"poison_dma\":%u,"
      "\"poison_thread\":%u,\"poison_budget\":%u,\"poison_stale\":%u",
      s.enabled ? 1 : 0, static_cast<unsigned long long>(t.enters), static_cast<unsigned long long>(t.replays),
      static_cast<unsigned long long>(t.captures_armed), static_cast<unsigned long long>(t.captures_ok),
      static_cast<unsigned long long>(t.captures_poisoned), static_cast<unsigned long long>(t.verify_fail), t.shards,
      static_cast<unsigned long long>(t.bytes_replayed), static_cast<unsigned long long>(t.cyc_credited),
      g_ds_recording, t.last_key, t.last_poison_key, t.poison_mmio, t.poison_dma, t.poison_thread, t.poison_budget,
      t.poison_stale);
}

// Keeps the folder, the files in it and the allocated flag arrays.
void ds_reset_for_tests(void) {
  if (s.rd_flag) discard_capture();
  free_all();
  const std::string folder = s.folder;
  s.enabled = false;
  // With no key marked as loaded, the next entry reads the folder again, so shards kept on disk
  // come back.
  s.loaded_n = 0;
  s.arm_cpu = nullptr;
  s.st = Stats{};
  s.folder = folder;
  g_ds_recording = 0;
  psx_store_plain_refresh();
}

}  // extern "C"
