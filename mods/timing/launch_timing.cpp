/*
 * Measures spans on the steady clock and stores them in a mutex-guarded ring, which the snapshot
 * function copies out. A scope's constructor takes an id and makes itself the thread's current
 * scope; its destructor puts the previous one back and pushes the record. Spans therefore enter
 * the ring as they end, nested ones before their parent. The nesting state is thread local and
 * needs no lock, so scopes must be destroyed on the thread that created them, in reverse order of
 * creation.
 */
#include "mods/timing/launch_timing.h"

#include <chrono>
#include <cstring>


namespace {

// The innermost open scope of a thread. The id means something only together with its ring, since
// each ring counts its own ids.
struct CurrentScope {
  QuorvalenV4::HostLaunchTimingRing *ring = nullptr;
  uint64_t scope_id = 0;
};
thread_local CurrentScope t_current;

uint64_t steady_us() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<uint64_t>(ns.count()) / 1000u;
}

// Copies at most 63 characters; true when the label was longer.
bool copy_label(char (&dst)[64], const char *src) {
  dst[0] = '\0';
  if (!src) return false;
  // The search stops at 64: a label of 63 characters fits whole, while one of 64 or more gives 64
  // and is cut to 63.
  size_t n = strnlen(src, sizeof dst);
  bool cut = n >= sizeof dst;
  if (cut) n = sizeof dst - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return cut;
}

// Indexed by the HostLaunchStage value, so the order must follow the enum: 3 gives "disc_hash".
const char *const kStageNames[] = {
    "provider_commit", "runtime_commit",   "commit",           "disc_hash",
    "prepare_resources", "media_provider", "resolve",          "overlay_verify",
    "derived_disc",    "save_state",       "build_disc_index", "overlay_worker",
    "overlay_join",    "plugin_activation", "plugin_callback", "provider_netplay_commit",
};

}  // namespace

namespace QuorvalenV4 {

HostLaunchTimingRing &host_launch_timing_ring() {
  // Function-local static: thread-safe one-time construction, destroyed at exit.
  static HostLaunchTimingRing ring;
  return ring;
}

HostLaunchTimingScope::HostLaunchTimingScope(uint32_t stage, const char *package, const char *feature,
                                             HostLaunchTimingRing *ring)
    : ring_(ring ? ring : &host_launch_timing_ring()),
      prev_ring_(t_current.ring),
      prev_scope_id_(t_current.scope_id) {
  {
    std::lock_guard<std::mutex> g(ring_->lock);
    // Incremented before use, so the first id is 1 and 0 stays free to mean no parent.
    record_.scope_id = ++ring_->next_scope_id;
  }
  // An id from another ring could match an unrelated record in this one, so it is not used as the
  // parent.
  record_.parent_id = prev_ring_ == ring_ ? prev_scope_id_ : 0;
  record_.stage = stage;
  bool cut_a = copy_label(record_.package, package);
  bool cut_b = copy_label(record_.feature, feature);
  record_.labels_truncated = (cut_a || cut_b) ? 1u : 0u;
  // Read after the lock and the label copies, so their time is not counted in the span.
  record_.start_us = steady_us();
  t_current = {ring_, record_.scope_id};
}

HostLaunchTimingScope::~HostLaunchTimingScope() {
  // Read before taking the lock, so waiting for it does not lengthen the span.
  record_.duration_us = steady_us() - record_.start_us;
  // Done outside the try block, so the nesting is restored even when the record is lost.
  t_current = {prev_ring_, prev_scope_id_};
  try {
    std::lock_guard<std::mutex> g(ring_->lock);
    // Write numbers count from 1: a record's seq counts itself.
    record_.seq = ring_->records.total + 1;
    ring_->records.push(record_);
  } catch (...) {
    // A lock failure loses this one span; a destructor must not throw.
  }
}

}  // namespace QuorvalenV4

size_t host_launch_timing_snapshot(HostLaunchTimingRecord *out, size_t capacity, uint64_t *total,
                                   uint64_t *overwritten, QuorvalenV4::HostLaunchTimingRing *ring) {
  using QuorvalenV4::kHostLaunchTimingCapacity;
  QuorvalenV4::HostLaunchTimingRing &r = ring ? *ring : QuorvalenV4::host_launch_timing_ring();
  // The counts and the copied records are taken under one lock and so describe the same moment.
  std::lock_guard<std::mutex> g(r.lock);
  if (total) *total = r.records.total;
  if (overwritten) *overwritten = r.records.oldest();
  if (!out) return 0;
  const size_t max = capacity < kHostLaunchTimingCapacity ? capacity : kHostLaunchTimingCapacity;
  return r.records.copy_newest(out, static_cast<uint32_t>(max));
}

const char *host_launch_timing_stage_name(uint32_t stage) {
  return stage < sizeof kStageNames / sizeof kStageNames[0] ? kStageNames[stage] : "unknown";
}
