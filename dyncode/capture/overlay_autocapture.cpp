// dyncode/capture/overlay_autocapture.cpp — autocapture: once per host frame a paced
// check of interpreted activity takes a snapshot of all RAM, writes it on
// the "overlay-capture-write" thread, and asks the active code provider to
// compile it; a request that would compile the same capture again for no
// new shard backs off (x2 up to x128 of 300 frames and 5 s).
#include <atomic>
#include <memory>
#include <thread>

#include "devices/cdrom/cdrom.h"
#include "diag/log.h"
#include "dyncode/capture/overlay_capture.h"
#include "dyncode/capture/overlay_capture_internal.h"
#include "dyncode/compiler/code_provider.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dyncode_session.h"
#include "dyncode/loader/overlay_loader.h"
#include "platform/thread.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_memory.h"

namespace qv::dyncode::capture {

namespace {

// A check is due as soon as either limit has passed, frames or milliseconds; the same holds for
// the spacing between captures below.
constexpr uint64_t kCheckFrames = 120, kCheckMs = 2000;
constexpr uint64_t kNextFrames = 300, kNextMs = 5000;
// Activity must exceed one of these: 128 dispatches or 100000 instructions since the last check
// are enough.
constexpr uint64_t kDispatchThreshold = 127, kInsnThreshold = 99999;
// Indexed by Gate, so both lists must keep the same order.
const char *const kGates[] = {"none", "write-join", "write-retry", "provider-pending", "disabled", "write-busy",
                              "interval"};
enum Gate { kNone, kWriteJoin, kWriteRetry, kProviderPending, kDisabled, kWriteBusy, kInterval };
// start_writer sets kWriting, the writer thread sets kFinished as its last act, and join_writer
// returns to kIdle.
enum Writer { kIdle = 0, kWriting = 1, kFinished = 2 };

// The writer thread holds a bare pointer to job, so job must not be released or replaced before
// that thread is joined.
struct AutoState {
  bool enabled = false;
  std::unique_ptr<CaptureSnapshot> job;
  std::thread writer;
  int gate = kNone;
  uint64_t check_frame = 0, check_ms = 0, sample_ms = 0;
  bool sampled = false;
  uint64_t last_dispatches = 0, last_insns = 0, dispatch_delta = 0, insn_delta = 0;
  uint64_t next_frame = 0, next_ms = 0;
  uint32_t multiplier = 1;
  uint64_t futile = 0, triggers = 0;
  bool pending = false;
  uint64_t pending_signature = 0, pending_retry_frame = 0;
  uint32_t pending_attempts = 0;
  uint64_t requested_signature = 0;
  uint32_t requested_count = 0xFFFFFFFFu;
};
AutoState a;
// A process leaving without the shutdown order still lets a running writer finish its file.
struct WriterJoin {
  // This object is declared after a and so destroyed before it; destroying a thread that is still
  // joinable would terminate the process.
  ~WriterJoin() {
    if (a.writer.joinable()) a.writer.join();
  }
} s_writer_join;
std::atomic<int> s_writer{kIdle};

// Frames to wait after a failed attempt: 6 per attempt, capped at 60, so the third failure waits
// 18 and the tenth and later ones 60.
uint64_t retry_after(uint32_t attempts) { return 6ull * attempts < 60 ? 6ull * attempts : 60; }

void writer_main(CaptureSnapshot *job) {
  qv::platform::set_current_thread_name("overlay-capture-write");
  qv::platform::set_current_thread_priority(qv::platform::ThreadPriority::Lowest);
  write_snapshot(*job, "autocap");
  s_writer.store(kFinished);
}

bool start_writer() {
  // Set before the thread starts; set afterwards, it could overwrite the kFinished of a quick
  // writer, and the job would never be collected.
  s_writer.store(kWriting);
  try {
    a.writer = std::thread(writer_main, a.job.get());
  } catch (...) {
    s_writer.store(kIdle);
    return false;
  }
  return true;
}

// Asks for a compile of the finished capture. While the provider is busy or the retry frame lies
// ahead, the request simply stays pending.
void provider_request(uint64_t frame) {
  const CodeProvider *p = code_provider_active();
  if (!a.pending || frame < a.pending_retry_frame || (p->busy && p->busy())) return;
  const uint32_t count = static_cast<uint32_t>(overlay_loader_registered_count());
  // Same capture and same shard count as at the last accepted request: compiling again would bring
  // nothing. The first such hit doubles the multiplier to 2, so the next capture waits for 600
  // frames or 10 s; at 128 it is 38400 frames or 640 s.
  if (a.pending_signature == a.requested_signature && count == a.requested_count) {
    ++a.futile;
    if (a.multiplier < 128) a.multiplier *= 2;
    a.next_frame = frame + a.multiplier * kNextFrames;
    a.next_ms = now_ms() + a.multiplier * kNextMs;
    a.pending = false;
    return;
  }
  // The compiler times its own request (span kind 9).
  const int started = p->request ? p->request() : 0;
  // An accepted request ends the back-off and records the pair that later requests are compared
  // with; a refused one stays pending and is retried.
  if (started) {
    ++a.triggers;
    a.multiplier = 1;
    a.requested_signature = a.pending_signature;
    a.requested_count = count;
    a.pending = false;
  } else {
    ++a.pending_attempts;
    a.pending_retry_frame = frame + retry_after(a.pending_attempts);
  }
}

void join_writer() {
  if (a.writer.joinable()) a.writer.join();
  s_writer.store(kIdle);
}

void clear_all_evidence() {
  for (uint32_t i = 0; i < PSX_DIRTY_RAM_PC_WORDS; ++i) {
    g_dirty_ram_exec_pc_bitmap[i] = 0;
    g_dirty_ram_dispatch_pc_bitmap[i] = 0;
  }
  for (uint32_t i = 0; i < 3 * PSX_DIRTY_RAM_PC_WORDS; ++i) g_dirty_ram_dispatch_seg_bitmap[i] = 0;
  for (uint32_t i = 0; i < PSX_DIRTY_RAM_PAGE_WORDS; ++i) g_dirty_ram_exec_page_bitmap[i] = 0;
}

// Moves one capture at a time through its stages: collect a finished write, retry a failed one,
// pass on a pending request, and only then sample for a new capture. Each earlier stage returns,
// so a new snapshot cannot replace one still in progress.
void tick() {
  const uint64_t frame = frame_now();
  if (s_writer.load() == kFinished) {
    a.gate = kWriteJoin;
    join_writer();
    // A zero signature counts as a failed write: the job is kept, and the retry branch below
    // starts it again once retry_frame is reached.
    if (!a.job->signature) {
      ++a.job->attempts;
      a.job->retry_frame = frame + retry_after(a.job->attempts);
    } else {
      a.pending_signature = a.job->signature;
      a.pending = true;
      a.pending_attempts = 0;
      a.pending_retry_frame = frame;
      a.job.reset();
    }
    provider_request(frame);
    return;
  }
  if (a.job && s_writer.load() == kIdle) {
    a.gate = kWriteRetry;
    if (frame >= a.job->retry_frame && !start_writer()) {
      ++a.job->attempts;
      a.job->retry_frame = frame + retry_after(a.job->attempts);
    }
    return;
  }
  if (a.pending) {
    a.gate = kProviderPending;
    provider_request(frame);
    return;
  }
  // Tested after the stages above, so a capture already taken is still written and requested when
  // autocapture is switched off.
  if (!a.enabled || !capture_active()) {
    a.gate = kDisabled;
    return;
  }
  if (s_writer.load() != kIdle) {
    a.gate = kWriteBusy;
    return;
  }
  const uint64_t ms = now_ms();
  if (frame - a.check_frame < kCheckFrames && ms - a.check_ms < kCheckMs) {
    a.gate = kInterval;
    return;
  }
  a.gate = kNone;
  a.check_frame = frame;
  a.check_ms = ms;
  a.sample_ms = ms;
  a.sampled = true;
  // The baselines move at every check, whatever its outcome, so activity must pass a threshold
  // within one interval; it does not add up over several.
  a.dispatch_delta = g_dirty_window_dispatches - a.last_dispatches;
  a.insn_delta = g_dirty_ram_insns_run - a.last_insns;
  a.last_dispatches = g_dirty_window_dispatches;
  a.last_insns = g_dirty_ram_insns_run;
  if (a.dispatch_delta <= kDispatchThreshold && a.insn_delta <= kInsnThreshold) return;
  if (cdrom_load_in_progress()) return;
  const CodeProvider *p = code_provider_active();
  if (p->busy && p->busy()) return;
  if (frame < a.next_frame && ms < a.next_ms) return;
  // Set before the snapshot is tried, so a failed one also waits out the spacing. This replaces
  // any longer back-off set earlier.
  a.next_frame = frame + kNextFrames;
  a.next_ms = ms + kNextMs;
  a.job = take_snapshot(0, g_psx_ram_size, true);
  if (!a.job) return;
  a.job->sequence = next_sequence();
  // The bitmaps are cleared only once the writer runs; if it cannot start, the job is dropped and
  // the evidence stays for a later capture.
  if (start_writer()) clear_all_evidence();
  else a.job.reset();
}

}  // namespace

void autocapture_reset() {
  // The join must come first: the assignment below frees the job and would terminate the process
  // if the thread were still joinable.
  join_writer();
  a = AutoState{};
}

void autocapture_wait_pending() {
  join_writer();
  if (!a.job) return;
  // A nonzero signature means the write succeeded. Otherwise the snapshot is handed to the
  // preserve queue, and lost with a logged error if that refuses it.
  if (a.job->signature) {
    a.job.reset();
    return;
  }
  if (!preserve_enqueue(std::move(a.job))) {
    a.job.reset();
    psx_log("quorvalen: ERROR: periodic overlay snapshot could not be queued for shutdown retry\n");
  }
}

}  // namespace qv::dyncode::capture

using namespace qv::dyncode::capture;

extern "C" {

void overlay_autocapture_set_enabled(int on) { a.enabled = on != 0; }

// The frame loop times the tick (span kind 1).
void overlay_autocapture_tick(void) { tick(); }

void overlay_autocapture_shutdown(void) {
  join_writer();
  a.job.reset();
}

void overlay_autocapture_get_status(int *enabled, uint64_t *triggers, uint64_t *last_dispatch_delta) {
  if (enabled) *enabled = a.enabled ? 1 : 0;
  if (triggers) *triggers = a.triggers;
  if (last_dispatch_delta) *last_dispatch_delta = a.dispatch_delta;
}

uint64_t overlay_autocapture_last_insns_delta(void) { return a.insn_delta; }

void overlay_autocapture_get_futility(uint32_t *multiplier, uint64_t *futile) {
  if (multiplier) *multiplier = a.multiplier;
  if (futile) *futile = a.futile;
}

const char *overlay_autocapture_gate_name(int gate) { return gate >= 0 && gate <= 6 ? kGates[gate] : "none"; }
int overlay_autocapture_last_gate(void) { return a.gate; }

uint64_t overlay_autocapture_ms_since_sample(void) {
  const uint64_t now = now_ms();
  // Gives 0 before the first sample too, so 0 does not prove that one was just taken.
  return a.sampled && now >= a.sample_ms ? now - a.sample_ms : 0;
}

void overlay_autocapture_get_gates(int *active, int *writer_state, int *job_present, uint32_t *job_attempts,
                                   int *provider_pending, uint32_t *provider_attempts) {
  if (active) *active = capture_active() ? 1 : 0;
  if (writer_state) *writer_state = s_writer.load();
  if (job_present) *job_present = a.job ? 1 : 0;
  if (job_attempts) *job_attempts = a.job ? a.job->attempts : 0;
  if (provider_pending) *provider_pending = a.pending ? 1 : 0;
  // Keeps its last value after a request is accepted; the next successful write sets it back to 0.
  if (provider_attempts) *provider_attempts = a.pending_attempts;
}

}  // extern "C"
