/*
 * Keeps the requested diagnostic settings in one shared s_diag, which the setters write and the
 * getters read back as plain C ints. No lock or atomic guards it, so calls from several threads
 * need their own ordering.
 */
#include "diag/diag_session.h"

#include <cstdio>

namespace {
struct DiagSession {
  bool heartbeat_started = false;
  bool heartbeat_paused = false;
  bool device_trace = false;
  bool parity_trace = false;
  uint32_t parity_watch[6] = {};
  int parity_watch_count = 0;
  char latency_backend[16] = "";
  int latency_present_mode = 0;
};
DiagSession s_diag;
}  // namespace

extern "C" {

uint64_t g_fntrace_seq = 0;
PsxFnTraceEntry g_fntrace_ring[PSX_FNTRACE_RING_ENTRIES];

void freeze_heartbeat_start(const char *) { s_diag.heartbeat_started = true; }
void freeze_heartbeat_set_paused(int paused) { s_diag.heartbeat_paused = paused != 0; }
int freeze_heartbeat_started(void) { return s_diag.heartbeat_started ? 1 : 0; }

void device_trace_arm(int on) { s_diag.device_trace = on != 0; }
int device_trace_armed(void) { return s_diag.device_trace ? 1 : 0; }

// Only the watch list is kept; the other four arguments are ignored. Each call replaces the list:
// a count of 9 keeps the first 6 words, and a null list or a count of 0 leaves it empty.
void parity_trace_config(uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t *watch, int count) {
  s_diag.parity_watch_count = 0;
  for (int i = 0; watch && i < count && i < 6; ++i) s_diag.parity_watch[s_diag.parity_watch_count++] = watch[i];
}
void parity_trace_arm(int on) { s_diag.parity_trace = on != 0; }

void latency_ring_set_backend(const char *name) {
  // The name is copied, so the caller may free its string; 15 characters fit before the
  // terminator, and a longer name is cut.
  std::snprintf(s_diag.latency_backend, sizeof s_diag.latency_backend, "%s", name ? name : "");
}
const char *latency_ring_backend(void) { return s_diag.latency_backend; }
void latency_ring_set_present_mode(int swap_interval) { s_diag.latency_present_mode = swap_interval; }

void starvation_ring_reset(void) {}
void starvation_watchdog_heartbeat(void) {}
void debug_server_shutdown(void) {}
}
