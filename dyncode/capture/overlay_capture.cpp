// dyncode/capture/overlay_capture.cpp — the capture store: the DMA hooks and their
// block table, snapshots, the commit of a written snapshot (latest file,
// history folder, addendum journal, persist folder) and the preserve
// writer.
//
// Index: configuration — DMA hooks — snapshots — commit — history
// journal — preserve writer — shutdown and getters.
#include "dyncode/capture/overlay_capture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "diag/log.h"
#include "diag/telemetry/host_span_ring.h"
#include "disc/crc32.h"
#include "dyncode/capture/overlay_capture_internal.h"
#include "dyncode/loader/overlay_loader.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/thread.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_runtime.h"

namespace qv::dyncode::capture {

namespace {

// Saves code from guest RAM before it is lost: when a DMA is about to overwrite pages marked as
// executed, RAM and the execution bitmaps are copied into a job and queued for a background
// writer. write_snapshot turns a job into JSON in a temporary file, and commit hashes that file,
// keeps it by content, and moves it over the latest capture unless a newer one is there. Commits
// run one at a time under s_commit, which also covers the journal. At shutdown autocapture has to
// finish first, because its leftover job still needs the queue.
constexpr size_t kPathMax = 767;
constexpr size_t kPersistMax = 599;
constexpr size_t kGameIdMax = 63;
constexpr int kBlockCap = 4096;
constexpr char kDefaultPath[] = "overlay_captures.json";
constexpr char kAddendumName[] = "overlay_captures.addendum.jsonl";
constexpr uint64_t kFnvBasis = 0x14650FB0739D0383ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// The bytes last recorded for a DMA to addr. on_dma keeps one block per start address, and bytes
// holds exactly length bytes.
struct DmaBlock {
  uint32_t addr, length;
  std::vector<uint8_t> bytes;
  uint32_t reserved;
};

// Settings and running state of the journal. Configuration replaces the whole struct; afterwards
// record_history changes sequence, last_signature and written while commit holds s_commit.
struct History {
  bool enabled = false;
  std::string game_id = "UNKNOWN", session, persist_dir, addendum;
  uint32_t sequence = 0;
  uint64_t last_signature = 0;
  // False until a first line is in the journal, so the initial last_signature is not compared as
  // if it had been recorded.
  bool written = false;
};

struct CaptureState {
  std::string path = kDefaultPath;
  bool enabled = false;
  bool active = false;
  // Sequence of the snapshot that became the latest capture file; commit compares and raises it
  // under s_commit.
  uint64_t latest_sequence = 0;
  History history;
  std::vector<DmaBlock> blocks;
};
CaptureState s;
std::mutex s_commit;  // commits from the main thread and both writer kinds
// Atomic because a job gets its number on whichever thread writes it first.
std::atomic<uint64_t> s_sequence{0};
uint64_t (*s_clock)(void) = nullptr;

// ---- Preserve queue --------------------------------------------------------------

struct PreserveQueue {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::unique_ptr<CaptureSnapshot>> jobs;
  bool stop = false;
  std::thread writer;
  // A process that never reaches the shutdown order still drains the queue before exit.
  ~PreserveQueue() {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (!writer.joinable()) return;
      stop = true;
    }
    // The lock is released before the join, since the writer needs it to see stop and to take the
    // remaining jobs.
    wake.notify_all();
    writer.join();
  }
};
// Defined after s and s_commit so that it is destroyed before them: its destructor waits for a
// writer that may still be committing, and commit uses both.
PreserveQueue q;

// Gives "a" for "a/b.json", "." for a bare file name and "/" for "/b.json". The result is cut at
// 511 bytes.
std::string folder_of(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  std::string f = path.substr(0, slash);
  if (f.size() > 511) f.resize(511);
  return f.empty() ? "/" : f;
}

// Turns "AB 12.3" into "AB_12_3". Each byte outside the kept set becomes one '_', so a multi-byte
// character yields several.
std::string sanitize(const char *id) {
  if (!id || !*id) return "UNKNOWN";
  std::string out;
  for (const char *p = id; *p && out.size() < kGameIdMax; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    out += keep ? static_cast<char>(c) : '_';
  }
  return out;
}

// Files of the history folder and the snapshots are read only when they are
// regular files, opened without waiting: a FIFO under such a name is no
// file of this store and must not hold a writer up.
uint64_t fnv_file(const std::string &path) {
  FILE *f = qv::platform::open_regular_file(path.c_str());
  if (!f) return 0;
  uint64_t h = kFnvBasis;
  std::vector<unsigned char> buf(65536);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
    for (size_t i = 0; i < n; ++i) h = (h ^ buf[i]) * kFnvPrime;
  // fread also returns 0 on a read error, so ferror has to tell a broken read from the end of the
  // file.
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  // Zero is the failure answer and makes commit give up; an empty file still yields the nonzero
  // basis.
  return bad ? 0 : h;
}

bool read_file(const std::string &path, std::string &out) {
  FILE *f = qv::platform::open_regular_file(path.c_str());
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  return !bad;
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A copy through a temporary sibling, moved into place.
bool copy_file(const std::string &from, const std::string &to) {
  std::string bytes;
  return read_file(from, bytes) && qv::platform::publish_file(to, bytes) == qv::platform::Publish::kOk;
}

// The capture file with every blank outside strings removed.
std::string compact_json(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false, escape = false;
  for (const char c : text) {
    if (in_string) {
      out += c;
      // The character after a backslash is passed over, so in "a\" b" the inner quote does not end
      // the string and the blank behind it is kept.
      if (escape) escape = false;
      else if (c == '\\') escape = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '"') in_string = true;
    out += c;
  }
  return out;
}

std::string json_string(const std::string &text) {
  std::string o = "\"";
  char b[8];
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      std::snprintf(b, sizeof b, "\\u%04X", static_cast<unsigned char>(c));
      o += b;
    } else {
      o += c;
    }
  }
  return o + "\"";
}

// Appends one line to the journal; a torn last line first gets its "\n".
bool append_line(const std::string &journal, const std::string &line) {
  FILE *f = std::fopen(journal.c_str(), "ab+");
  if (!f) return false;
  bool ok = true;
  // Append mode sends writes to the end wherever the position stands; the seeks serve the read of
  // the last byte. An empty journal has no last byte to look at.
  if (std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) > 0) {
    std::fseek(f, -1, SEEK_END);
    const int last = std::fgetc(f);
    // C requires a repositioning between a read and a following write on the same stream.
    std::fseek(f, 0, SEEK_END);
    if (last != '\n') ok = std::fputc('\n', f) != EOF;
  }
  // The line is pushed out of the stdio buffer and then synced, so a successful return means the
  // system accepted it for the disk.
  ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fflush(f) == 0 &&
       fsync(fileno(f)) == 0;
  // fclose comes first in the condition so the file is closed even when an earlier step failed.
  return std::fclose(f) == 0 && ok;
}

// Runs under s_commit, held by commit. A repeat is recognised against the last recorded signature
// alone, so contents A, B, A give three lines while A, A gives one.
void record_history(const std::string &history_file, uint64_t sig, const char *reason) {
  History &h = s.history;
  if (!h.enabled || (h.written && h.last_signature == sig)) return;
  // Counted before the line is written, so a failed append leaves a gap in the numbers rather than
  // using one twice.
  ++h.sequence;
  char head[640];
  // The text stops after a comma with the object still open; each branch below adds its own last
  // key and the closing brace.
  std::snprintf(head, sizeof head,
                "{\"schema\":\"quorvalen overlay capture addendum v%d\",\"game\":\"%s\",\"session\":\"%s\","
                "\"sequence\":%u,\"reason\":\"%s\",\"fnv64\":\"%016llX\",",
                1, h.game_id.c_str(), h.session.c_str(), h.sequence, reason, static_cast<unsigned long long>(sig));
  std::string line;
  bool persisted = false;
  if (!h.persist_dir.empty()) {
    char dest[1024];
    // The persist folder is at most 599 bytes and the game id at most 63, so the full name stays
    // inside dest.
    std::snprintf(dest, sizeof dest, "%s/%s_%s_%04u_%016llX.json", h.persist_dir.c_str(), h.game_id.c_str(),
                  h.session.c_str(), h.sequence, static_cast<unsigned long long>(sig));
    persisted = copy_file(history_file, dest);
    if (persisted) {
      line = head;
      // A line that names a persisted file is marked v2, one that carries the captures inline
      // stays v1. Both marks are 11 characters long.
      line.replace(line.find("addendum v1"), 11, "addendum v2");
      line += "\"snapshot\":" + json_string(dest) + "}\n";
    } else {
      psx_log("quorvalen: failed to persist overlay capture snapshot %s\n", dest);
    }
  }
  if (!persisted) {
    // Without a persisted copy the whole capture goes into the line. compact_json takes out the
    // line breaks between tokens, which would otherwise split the record.
    std::string text;
    if (!read_file(history_file, text)) {
      psx_log("quorvalen: failed to append overlay capture history %s\n", h.addendum.c_str());
      return;
    }
    line = std::string(head) + "\"captures\":" + compact_json(text) + "}\n";
  }
  // The signature is remembered after a successful append, so after a failure the same content is
  // tried again at its next commit.
  if (append_line(h.addendum, line)) {
    h.last_signature = sig;
    h.written = true;
  } else {
    psx_log("quorvalen: failed to append overlay capture history %s\n", h.addendum.c_str());
  }
}

// Commits a written temporary snapshot: the signature, or 0.
uint64_t commit(qv::platform::SiblingFile &snapshot, const std::string &path, const char *reason, uint64_t sequence) {
  const std::string tmp = snapshot.path();
  // Hashed before the lock is taken, so reading a large file does not hold up another commit.
  const uint64_t sig = fnv_file(tmp);
  if (!sig) {
    snapshot.discard();
    return 0;
  }
  std::lock_guard<std::mutex> hold(s_commit);
  const std::string folder = path + ".d";
  // The result is ignored because the folder usually exists already; if it really cannot be made,
  // the copy into it fails and is logged.
  mkdir(folder.c_str(), 0755);
  std::string history;
  char name[64];
  // Stops at a free name or at a file with identical bytes. When two different contents share a
  // signature, the second goes to "<signature>-1.json", the third to "-2".
  for (unsigned suffix = 0;; ++suffix) {
    if (suffix) std::snprintf(name, sizeof name, "/%016llX-%u.json", static_cast<unsigned long long>(sig), suffix);
    else std::snprintf(name, sizeof name, "/%016llX.json", static_cast<unsigned long long>(sig));
    history = folder + name;
    if (!exists(history)) break;
    std::string a, b;
    if (read_file(history, a) && read_file(tmp, b) && a == b) break;
  }
  // Tells the two ways out of the loop apart: an existing file already holds these bytes and needs
  // no copy.
  bool history_ok = exists(history);
  // The copy reads the temporary file, so it has to be made before the discard or commit below
  // takes that file away.
  if (!history_ok) {
    history_ok = copy_file(tmp, history);
    if (!history_ok) psx_log("quorvalen: ERROR: additive capture history write failed: %s\n", history.c_str());
  }
  // A late retry must not replace newer content. If job 3 fails, job 4 commits and 3 then
  // succeeds, 3 < 4 leaves the latest file alone and 3 lives on in the history.
  if (sequence < s.latest_sequence) {
    snapshot.discard();
  } else if (snapshot.commit() == qv::platform::Publish::kOk) {
    s.latest_sequence = sequence;
  } else {
    psx_log("quorvalen: ERROR: latest capture write failed: %s\n", path.c_str());
  }
  // The result rests on the history copy: with it the job counts as retained, even if the latest
  // file could not be replaced.
  if (!history_ok) return 0;
  record_history(history, sig, reason);
  return sig;
}

// ---- Preserve writer -------------------------------------------------------------------

void preserve_main() {
  qv::platform::set_current_thread_name("overlay-preserve-write");
  qv::platform::set_current_thread_priority(qv::platform::ThreadPriority::Lowest);
  std::unique_lock<std::mutex> lock(q.lock);
  for (;;) {
    q.wake.wait(lock, [] { return !q.jobs.empty() || q.stop; });
    // Reached with an empty queue only when stop is set, so queued jobs are worked off before the
    // thread ends.
    if (q.jobs.empty()) return;
    std::unique_ptr<CaptureSnapshot> job = std::move(q.jobs.front());
    q.jobs.pop_front();
    // Writing runs unlocked, so the main thread can queue further jobs during slow disk work.
    lock.unlock();
    const bool ok = write_snapshot(*job, "preserve-outgoing") != 0;
    lock.lock();
    if (ok) continue;
    ++job->preserve_failures;
    // Before a stop a failing job is retried without limit. Failures from that time count too, so
    // a job with four behind it is dropped at its next failure once stop is set.
    if (q.stop && job->preserve_failures >= 5) {
      psx_log("quorvalen: ERROR: outgoing overlay snapshot could not be retained after shutdown retries\n");
      continue;
    }
    const uint32_t n = job->preserve_failures;
    // A failed job goes to the back, so it does not block the jobs behind it.
    q.jobs.push_back(std::move(job));
    lock.unlock();
    // Waits 100, 200 and 300 ms after the first three failures, then one second each time, with
    // the lock free for new jobs.
    std::this_thread::sleep_for(std::chrono::milliseconds(n <= 3 ? 100u * n : 1000u));
    lock.lock();
  }
}

// A joinable thread counts as running, because preserve_stop joins it and so makes room for a new
// one. stop is cleared first, or the new writer would leave as soon as the queue was empty.
bool preserve_start() {
  std::lock_guard<std::mutex> hold(q.lock);
  if (q.writer.joinable()) return true;
  q.stop = false;
  try {
    q.writer = std::thread(preserve_main);
  } catch (...) {
    return false;
  }
  return true;
}

void preserve_stop() {
  {
    std::lock_guard<std::mutex> hold(q.lock);
    if (!q.writer.joinable()) return;
    q.stop = true;
  }
  q.wake.notify_all();
  q.writer.join();
}

// Forgets the execution marks of every page touched by [lo, hi), so code loaded there next starts
// with none.
void clear_evidence(uint32_t lo, uint32_t hi) {
  // One bit stands for a 4-byte word, so a page takes 32 bitmap words. For lo 0x10000 and hi
  // 0x11000 this is page 16: words 512 to 543, and bit 16 of the page bitmap.
  for (uint32_t p = lo / 4096; p < (hi + 4095) / 4096 && p < PSX_DIRTY_RAM_PAGES; ++p) {
    std::memset(&g_dirty_ram_exec_pc_bitmap[p * 32], 0, 32 * sizeof(uint32_t));
    std::memset(&g_dirty_ram_dispatch_pc_bitmap[p * 32], 0, 32 * sizeof(uint32_t));
    for (uint32_t plane = 0; plane < 3; ++plane)
      std::memset(&g_dirty_ram_dispatch_seg_bitmap[plane * PSX_DIRTY_RAM_PC_WORDS + p * 32], 0, 32 * sizeof(uint32_t));
    g_dirty_ram_exec_page_bitmap[p >> 5] &= ~(1u << (p & 31));
  }
}

}  // namespace

uint64_t next_sequence() { return ++s_sequence; }
uint64_t now_ms() { return s_clock ? s_clock() : qv::platform::monotonic_ns() / 1000000u; }
uint64_t frame_now() { return *psx_host_frame_counter(); }
bool capture_active() { return s.active; }
bool capture_enabled() { return s.enabled; }

// Copies everything by value, so a writer thread can use the job while the guest goes on changing
// RAM and bitmaps.
std::unique_ptr<CaptureSnapshot> take_snapshot(uint32_t a, uint32_t b, bool neighbours) {
  std::unique_ptr<CaptureSnapshot> job(new (std::nothrow) CaptureSnapshot);
  if (!job) return nullptr;
  try {
    CaptureImage &img = job->image;
    const uint8_t *ram = memory_get_ram_ptr();
    img.ram.assign(ram, ram + g_psx_ram_size);
    img.dispatch.assign(g_dirty_ram_dispatch_pc_bitmap, g_dirty_ram_dispatch_pc_bitmap + PSX_DIRTY_RAM_PC_WORDS);
    img.segments.assign(g_dirty_ram_dispatch_seg_bitmap,
                        g_dirty_ram_dispatch_seg_bitmap + 3 * PSX_DIRTY_RAM_PC_WORDS);
    img.executed.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + PSX_DIRTY_RAM_PC_WORDS);
    capture_executed_pages(img, a, b, neighbours);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  job->floor = g_overlay_region_floor;
  // The target is fixed now; a path configured later does not redirect a job already taken.
  job->path = s.path;
  return job;
}

uint64_t write_snapshot(CaptureSnapshot &job, const char *reason) {
  // A retry keeps the number of its first attempt, which is what lets commit see that it is older
  // than the current file.
  if (!job.sequence) job.sequence = next_sequence();
  std::string text;
  try {
    text = capture_json(job.image, job.floor);
  } catch (const std::bad_alloc &) {
    return job.signature = 0;
  }
  qv::platform::SiblingFile snapshot(job.path);
  if (!snapshot.write(text)) return job.signature = 0;
  return job.signature = commit(snapshot, job.path, reason, job.sequence);
}

// The job is moved out of the caller's pointer at the push, so on false the caller still owns it
// and can write it itself.
bool preserve_enqueue(std::unique_ptr<CaptureSnapshot> &&job) {
  if (!job || !preserve_start()) return false;
  {
    std::lock_guard<std::mutex> hold(q.lock);
    q.jobs.push_back(std::move(job));
  }
  q.wake.notify_all();
  return true;
}

}  // namespace qv::dyncode::capture

using namespace qv::dyncode::capture;

extern "C" {

int overlay_capture_set_path(const char *path) {
  const char *p = path && *path ? path : kDefaultPath;
  const size_t n = std::strlen(p);
  if (n > kPathMax) {
    psx_log("quorvalen: overlay capture path is too long (%zu bytes)\n", n);
    return 0;
  }
  s.path = p;
  preserve_start();
  return 1;
}

void overlay_capture_set_out_dir(const char *folder) {
  const std::string f = folder && *folder ? folder : ".";
  s.path = f + "/" + kDefaultPath;
  preserve_start();
}

void overlay_capture_init(const char *folder) { overlay_capture_set_out_dir(folder); }
void overlay_capture_set_enabled(int on) { s.enabled = on != 0; }

void overlay_capture_configure_history(int enabled, const char *persist_dir, const char *game_id) {
  History &h = s.history;
  // Starts over, so the sequence begins at 1 again and the first content is recorded even if the
  // journal already has it.
  h = History{};
  h.enabled = enabled != 0;
  h.game_id = sanitize(game_id);
  if (persist_dir && *persist_dir) {
    h.persist_dir = persist_dir;
    if (h.persist_dir.size() > kPersistMax) h.persist_dir.resize(kPersistMax);
  }
  // Derived from the capture path as it stands now: set the path before this call, since a later
  // change does not move the journal.
  h.addendum = folder_of(s.path) + "/" + kAddendumName;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  h.session = std::string(stamp) + "-p" + std::to_string(static_cast<long>(getpid()));
  if (h.enabled)
    psx_log_out("quorvalen: durable overlay capture history enabled (%s%s%s)\n", h.addendum.c_str(),
                h.persist_dir.empty() ? "" : "; immutable dir=", h.persist_dir.c_str());
}

void overlay_capture_before_dma(uint32_t addr, uint32_t length) {
  if (!s.enabled || !s.active || !length) return;
  // Reduces the address to an offset into RAM, so different guest addresses of the same byte hit
  // the same bitmap bits.
  const uint32_t off = addr & g_psx_ram_mask & 0x7FFFFFu;
  if (off >= g_psx_ram_size) return;
  const uint64_t span = host_span_begin();
  const uint32_t lo = off & ~4095u;
  // Computed in 64 bits because offset plus length can pass 32 bits; the end is then clipped to
  // RAM.
  uint64_t end = uint64_t(off) + length;
  if (end > g_psx_ram_size) end = g_psx_ram_size;
  const uint32_t hi = static_cast<uint32_t>((end + 4095) & ~uint64_t(4095));
  bool executed = false;
  // One bitmap word covers 128 bytes. Offset 0x12340 with length 0x800 gives lo 0x12000 and hi
  // 0x13000, so words 0x240 to 0x25F are tested.
  for (uint32_t w = lo >> 7; w < (hi >> 7) && !executed; ++w) executed = g_dirty_ram_exec_pc_bitmap[w] != 0;
  if (executed) {
    std::unique_ptr<CaptureSnapshot> job = take_snapshot(lo, hi, true);
    if (!job || !preserve_enqueue(std::move(job))) {
      bool ok = false;
      // A refused enqueue leaves the job here; a null one means the copy failed and is tried once
      // more. The write then happens on this thread, before the DMA may go on.
      if (!job) job = take_snapshot(lo, hi, true);
      if (job) {
        job->sequence = next_sequence();
        ok = write_snapshot(*job, "preserve-sync-fallback") != 0;
      }
      if (!ok) psx_log("quorvalen: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch\n");
    }
    // Done even when nothing could be saved: the bytes are about to change, and old marks would
    // present the new data as executed code.
    clear_evidence(lo, hi);
  }
  host_span_end(8, span, static_cast<int32_t>(length));
}

void overlay_capture_on_dma(uint32_t addr, uint32_t length, const uint8_t *bytes) {
  if (!s.enabled || !length) return;
  if (!s.active) {
    if (!fntrace_is_game_started()) return;
    // Latched: once a DMA after the game's start has been seen, capture stays active until the
    // state is reset.
    s.active = true;
  }
  const uint64_t span = host_span_begin();
  bool stored = false;
  DmaBlock *found = nullptr;
  for (DmaBlock &b : s.blocks)
    if (b.addr == addr) found = &b;
  try {
    if (found) {
      if (found->length != length || !bytes || std::memcmp(found->bytes.data(), bytes, length) != 0) {
        // The copy is made before the block is touched, so running out of memory leaves the old
        // bytes and length together.
        std::vector<uint8_t> copy(bytes, bytes + length);
        found->bytes.swap(copy);
        found->length = length;
        found->reserved = 0;
        stored = true;
      }
    } else if (s.blocks.size() < kBlockCap && bytes) {
      // The cap of 4096 limits new addresses; blocks already in the table are still updated when
      // it is full.
      s.blocks.push_back(DmaBlock{addr, length, std::vector<uint8_t>(bytes, bytes + length), 0});
      stored = true;
    }
  } catch (const std::bad_alloc &) {
    stored = false;
  }
  // Skipped when the same bytes arrive at the same address again, because nothing changed for the
  // loader to look up.
  if (stored) overlay_loader_check_cache(addr, length, bytes);
  host_span_end(7, span, static_cast<int32_t>(length));
}

void overlay_capture_write_json(void) {
  if (!s.enabled || !s.active) return;
  std::unique_ptr<CaptureSnapshot> job = take_snapshot(0, g_psx_ram_size, false);
  if (job) write_snapshot(*job, "shutdown-or-manual");
}

void overlay_capture_wait_pending(void) {
  // Has to come first: autocapture may hand its uncommitted job to the preserve queue, which the
  // next call drains.
  autocapture_wait_pending();
  preserve_stop();
}

uint32_t overlay_capture_count(void) { return static_cast<uint32_t>(s.blocks.size()); }

// Rebuilds the region from recorded blocks, not from live RAM. Parts without a block count as
// zero, and where blocks overlap the later table entry wins.
uint32_t overlay_capture_get_region_crc(uint32_t addr, uint32_t size) {
  std::vector<uint8_t> buf;
  try {
    buf.assign(size, 0);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  for (const DmaBlock &b : s.blocks) {
    // Compares the distance from addr rather than addr + size, which could wrap around.
    if (b.addr < addr || b.addr - addr >= size) continue;
    const uint32_t at = b.addr - addr;
    // Cuts a block at the region's end: with size 0x800, a block at distance 0x700 of length 0x200
    // gives 0x100 bytes.
    const uint32_t n = b.length < size - at ? b.length : size - at;
    std::memcpy(buf.data() + at, b.bytes.data(), n);
  }
  return crc32_compute(buf.data(), buf.size());
}

// The pointers refer to the store's own strings, so they hold until the next configuration or
// reset.
void overlay_capture_config(OverlayCaptureConfig *out) {
  if (!out) return;
  out->path = s.path.c_str();
  out->enabled = s.enabled;
  out->active = s.active;
  out->history_enabled = s.history.enabled;
  out->persist_dir = s.history.persist_dir.c_str();
  out->game_id = s.history.game_id.c_str();
  out->addendum_path = s.history.addendum.c_str();
  out->session = s.history.session.c_str();
}

void overlay_capture_set_clock_for_tests(uint64_t (*now)(void)) { s_clock = now; }

void overlay_capture_reset_for_tests(void) {
  // The writers use s, so they have to be finished before it is replaced below.
  overlay_capture_wait_pending();
  autocapture_reset();
  s = CaptureState{};
  s_sequence = 0;
  s_clock = nullptr;
}

}  // extern "C"
