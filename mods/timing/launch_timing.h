// mods/timing/launch_timing.h — the launch timing ring: the last 256 timed spans
// of the launch path (mod commit, disc hashing, resource preparation, the
// code-overlay worker ...), kept so that a diagnostic reader can show how long
// each stage took and how the stages nest.
//
// A span is recorded by a scope object: it takes its start time when created
// and records itself when destroyed. Scopes nest per thread: a scope created
// while another of the same ring is open on the same thread names it as its
// parent. Fixed storage; the lock is held only for an id or one record copy.
//
// The ring sits below the mod runtime, which opens most of the spans; the
// frontend opens its own (the boot commit, the code-overlay worker) through
// the same scope and reads the ring for the diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "diag/trace/seq_ring.h"

enum HostLaunchStage : uint32_t {
  kLaunchProviderCommit = 0,
  kLaunchRuntimeCommit = 1,
  kLaunchCommit = 2,
  kLaunchDiscHash = 3,
  kLaunchPrepareResources = 4,
  kLaunchMediaProvider = 5,
  kLaunchResolve = 6,
  kLaunchOverlayVerify = 7,
  kLaunchDerivedDisc = 8,
  kLaunchSaveState = 9,
  kLaunchBuildDiscIndex = 10,
  kLaunchOverlayWorker = 11,
  kLaunchOverlayJoin = 12,
  kLaunchPluginActivation = 13,
  kLaunchPluginCallback = 14,
  kLaunchProviderNetplayCommit = 15,
};

// One finished span.
struct HostLaunchTimingRecord {
  uint64_t seq;          // write number of the record, counting from 1
  uint64_t scope_id;     // taken when the scope was created, from 1
  uint64_t parent_id;    // enclosing scope on the same thread and ring, 0 none
  uint64_t start_us;     // steady clock at creation
  uint64_t duration_us;  // steady clock at destruction minus start_us
  uint32_t stage;        // HostLaunchStage
  uint32_t ok;           // outcome flag set by the scope's owner
  uint32_t labels_truncated;
  char package[64];  // at most 63 characters
  char feature[64];
};

namespace QuorvalenV4 {

constexpr size_t kHostLaunchTimingCapacity = 256;

struct HostLaunchTimingRing {
  std::mutex lock;
  // Its total counts the records written so far; never reset.
  qv::diag::SeqRing<HostLaunchTimingRecord, kHostLaunchTimingCapacity> records{};
  uint64_t next_scope_id = 0;  // last id handed out
};

// The process's ring, created on first use.
HostLaunchTimingRing &host_launch_timing_ring();

class HostLaunchTimingScope {
 public:
  // Null labels are left empty; ring null means the process's ring.
  HostLaunchTimingScope(uint32_t stage, const char *package = nullptr, const char *feature = nullptr,
                        HostLaunchTimingRing *ring = nullptr);
  // Records the span. Never throws: when the ring's lock cannot be taken the
  // span is dropped.
  ~HostLaunchTimingScope();
  HostLaunchTimingScope(const HostLaunchTimingScope &) = delete;
  HostLaunchTimingScope &operator=(const HostLaunchTimingScope &) = delete;

  void set_ok(bool ok) { record_.ok = ok ? 1u : 0u; }
  uint64_t scope_id() const { return record_.scope_id; }

 private:
  HostLaunchTimingRing *ring_;
  HostLaunchTimingRecord record_{};
  HostLaunchTimingRing *prev_ring_;
  uint64_t prev_scope_id_;
};

}  // namespace QuorvalenV4

// Copies the newest min(count, 256, capacity) records, oldest first, and
// returns how many. total (records ever written) and overwritten (records
// lost to the ring's wrap) are reported when given; with no output buffer
// only they are reported and 0 is returned.
size_t host_launch_timing_snapshot(HostLaunchTimingRecord *out, size_t capacity, uint64_t *total,
                                   uint64_t *overwritten, QuorvalenV4::HostLaunchTimingRing *ring = nullptr);

// "provider_commit" ... "provider_netplay_commit"; "unknown" for any other value.
const char *host_launch_timing_stage_name(uint32_t stage);
