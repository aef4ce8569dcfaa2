// frontend/vr/vr_ready_report.cpp — the VR-ready report.
#include "frontend/vr/vr_ready_report.h"

#include <cstdio>

namespace {
// Publishes a JSON receipt once the VR session has submitted a new frame and any start-up
// savestate load has ended, or as soon as that load has failed. Load requests are recorded into
// the shared state s; the per-frame tick reads the environment on its first run, adopts the
// recorded request, follows the savestate status and then decides. A new guest execution or a
// change of VR session starts the wait again. s has no lock, so recording and ticking belong on
// one thread.
constexpr uint64_t kRetryMs = 1000;
constexpr int kLastSlot = 11;
constexpr const char *kInvalid = "state_load_request_invalid";
constexpr const char *kFailed = "state_load_failed";

// The last load request start-up recorded.
struct LoadRequest {
  uint64_t sequence = 0;  // 0: none yet; wraps from the maximum to 1
  uint64_t execution_generation = 0;
  uint32_t status_generation = 0;
  int slot = -1;
  const char *error = nullptr;
};

// What the report knows of the load of the current session.
struct LoadState {
  uint64_t execution_generation = 0;
  uint64_t adopted_sequence = 0;
  uint32_t status_generation = 0;
  int expected = 0;
  int seen = 0;
  int finished = 0;
  int succeeded = 0;
  int slot = -1;
  const char *error = nullptr;
};

struct ReportState {
  LoadRequest request;
  std::string path;
  bool initialized = false;
  bool requested = false;
  uint64_t observed_execution = 0;
  uint64_t observed_session = 0;
  // The xr.submitted count at the last restart or load completion; with 40 here, the ready receipt
  // needs a count of at least 41.
  uint64_t submission_floor = 0;
  bool published_for_session = false;
  uint64_t retry_at_ms = 0;
  int env_slot = -1;  // PSX_LOAD_SLOT's slot, -1 none or invalid
  bool env_expects_load = false;
  LoadState load;
};
ReportState s;

// A whole decimal number 0..11, else -1.
int parse_slot(const char *text) {
  // The two-digit limit stops long input before v can overflow: "07" gives 7, "12" is above
  // kLastSlot and gives -1, and "007" fails at its third digit.
  int v = 0, digits = 0;
  for (const char *p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || ++digits > 2) return -1;
    v = v * 10 + (*p - '0');
  }
  return digits > 0 && v <= kLastSlot ? v : -1;
}

// Clearing adopted_sequence as well lets adopt_request take the same recorded request again after
// a restart.
void restart_load(uint64_t generation) {
  s.load = LoadState{};
  s.load.execution_generation = generation;
  s.load.expected = s.env_expects_load ? 1 : 0;
  s.load.slot = s.env_slot;
  s.load.finished = s.env_expects_load ? 0 : 1;  // no load asked for: nothing to wait for
}

// Takes the recorded request when it belongs to this session and is new.
void adopt_request() {
  const LoadRequest &r = s.request;
  if (r.sequence == 0 || r.sequence == s.load.adopted_sequence) return;
  if (r.execution_generation != s.load.execution_generation) return;
  s.load.adopted_sequence = r.sequence;
  s.load.status_generation = r.status_generation;
  s.load.seen = 1;
  // A request recorded with an error is already over: it counts as finished and not succeeded, so
  // the tick reports it without waiting for savestate status.
  s.load.finished = r.error ? 1 : 0;
  s.load.succeeded = 0;
  s.load.slot = r.slot;
  s.load.error = r.error;
}

// Neither error nor the savestate text is escaped here: error must be free of quotes and
// backslashes, and savestate_json must supply the object's members without the outer braces.
std::string receipt(const VrReadyHost &host, int ready, const char *error, uint64_t frame, const PsxOpenxrStats &xr) {
  char savestate[512] = {};
  host.savestate_json(savestate, sizeof savestate);
  char text[1024];
  std::snprintf(text, sizeof text,
                "{\"schema\":2,\"ready\":%d,\"error\":\"%s\",\"frame\":%llu,\"openxr\":{\"session_generation\":%llu,"
                "\"submitted_session_generation\":%llu,\"running\":%u,\"tracking\":%u,\"submitted\":%llu,"
                "\"empty\":%llu,\"failures\":%llu},\"savestate\":{%s}}\n",
                ready, error, static_cast<unsigned long long>(frame),
                static_cast<unsigned long long>(xr.session_generation),
                static_cast<unsigned long long>(xr.submitted_session_generation), unsigned(xr.running != 0),
                unsigned(xr.tracking != 0), static_cast<unsigned long long>(xr.submitted),
                static_cast<unsigned long long>(xr.empty), static_cast<unsigned long long>(xr.failures),
                savestate);
  return text;
}

void first_tick(const VrReadyHost &host) {
  // Set before the path checks, so a missing or refused path is judged once and the report stays
  // off afterwards.
  s.initialized = true;
  const char *path = host.env("PSX_OPENXR_READY_FILE");
  if (!path || !path[0]) return;
  const int state = host.path_state(path);
  if (state != 0) {
    char line[1200];
    std::snprintf(line, sizeof line, "quorvalen: refusing %s OpenXR readiness path '%s'\n",
                  state > 0 ? "existing" : "unreadable", path);
    host.log(line);
    return;
  }
  s.path = path;
  s.requested = true;
  const char *slot = host.env("PSX_LOAD_SLOT");
  if (slot && slot[0]) {
    s.env_expects_load = true;
    s.env_slot = parse_slot(slot);
  }
  restart_load(host.execution_generation());
  // Recorded like any other request, so an unusable PSX_LOAD_SLOT reaches the failure receipt
  // through adopt_request.
  if (s.env_expects_load && s.env_slot < 0) openxr_ready_record_load_request_with(host, -1, kInvalid);
}
}  // namespace

void openxr_ready_reset_for_test() { s = ReportState{}; }

void openxr_ready_record_load_request_with(const VrReadyHost &host, int slot, const char *error) {
  LoadRequest &r = s.request;
  r.sequence = r.sequence == UINT64_MAX ? 1 : r.sequence + 1;
  r.execution_generation = host.execution_generation();
  SavestateStatus st{};
  host.savestate_status(&st);
  r.status_generation = st.generation;
  r.slot = slot;
  // Only the pointer is kept, so the text must live as long as the request and the load state that
  // copies it; string literals do.
  r.error = error;
}

void openxr_ready_report_tick_with(const VrReadyHost &host, uint64_t frame) {
  if (!s.initialized) first_tick(host);
  if (!s.requested) return;
  PsxOpenxrStats xr{};
  host.openxr(&xr);

  const uint64_t generation = host.execution_generation();
  // observed_execution starts at 0 and a guest generation is never 0, so the first tick that gets
  // here also takes this branch.
  if (generation != s.observed_execution) {
    s.observed_execution = generation;
    restart_load(generation);
    adopt_request();
    s.published_for_session = false;
    s.submission_floor = xr.submitted;
  }
  adopt_request();
  if (xr.session_generation != 0 && xr.session_generation != s.observed_session) {
    // The first VR session keeps the load progress made before it appeared; only a later change of
    // session restarts it.
    if (s.observed_session != 0) {
      restart_load(generation);
      adopt_request();
    }
    s.observed_session = xr.session_generation;
    s.published_for_session = false;
    s.submission_floor = xr.submitted;
  }

  LoadState &l = s.load;
  if (l.expected && l.seen && !l.finished) {
    SavestateStatus st{};
    host.savestate_status(&st);
    // The signed difference survives wrap-around: from 0xFFFFFFFF to 1 it is 2, still newer.
    // Matching direction and slot keeps another save or load from ending this wait.
    if (!st.pending && int32_t(st.generation - l.status_generation) > 0 && st.last_is_load && st.last_slot == l.slot) {
      l.finished = 1;
      l.succeeded = st.last_ok ? 1 : 0;
      // Frames submitted before the load ended do not count, so readiness needs one submitted
      // after it.
      s.submission_floor = xr.submitted;
    }
  }

  if (s.published_for_session || host.ticks_ms() < s.retry_at_ms) return;
  std::string text;
  if (l.expected && !l.finished) return;
  // This case comes before the session checks, so a failed load is reported even when no VR
  // session exists.
  if (l.expected && !l.succeeded) {
    text = receipt(host, 0, l.error ? l.error : kFailed, frame, xr);
  } else if (xr.session_generation != 0 && xr.session_generation == xr.submitted_session_generation && xr.compiled && xr.enabled &&
             xr.initialized && xr.running && xr.submitted > s.submission_floor) {
    text = receipt(host, 1, "", frame, xr);
  } else {
    return;
  }
  std::string error;
  if (host.write_file(s.path.c_str(), text, &error)) {
    s.published_for_session = true;
    return;
  }
  char line[1400];
  std::snprintf(line, sizeof line, "quorvalen: cannot publish OpenXR startup receipt '%s': %s\n", s.path.c_str(),
                error.c_str());
  host.log(line);
  // A failed write leaves published_for_session false; a failure at 5000 ms is tried again from
  // 6000 ms, which also limits the log to one line a second.
  s.retry_at_ms = host.ticks_ms() + kRetryMs;
}
