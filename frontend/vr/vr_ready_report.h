// frontend/vr/vr_ready_report.h — the VR-ready report
// (PSX_OPENXR_READY_FILE): a one-line JSON receipt that tells an outside
// tool when the VR session is really up.
//
// The receipt is written once per VR session, atomically, when the VR bridge
// submits frames for the current session and, if PSX_LOAD_SLOT asked for a
// savestate load at start-up, once that load has finished; a failed or
// refused load is reported with "ready" 0. An existing file at the path is
// never overwritten: the report then stays off. The VR bridge of this
// program never opens a session, so only the load-failure receipt is ever
// written. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/framegen/vr/vr_bridge.h"
#include "state/savestate/savestate.h"

// What the report reads and writes; the program binds it
// (vr_ready_report_host.cpp), tests a fake.
struct VrReadyHost {
  const char *(*env)(const char *name);  // null when unset
  int (*path_state)(const char *path);   // 0 nothing there, 1 something exists, -1 cannot tell
  void (*openxr)(PsxOpenxrStats *out);
  void (*savestate_status)(SavestateStatus *out);
  void (*savestate_json)(char *text, size_t size);
  uint64_t (*ticks_ms)();
  uint64_t (*execution_generation)();  // the guest session, never 0
  bool (*write_file)(const char *path, const std::string &text, std::string *error);
  void (*log)(const char *line);  // standard error, one line with its newline
};

// Records a load request of start-up (slot -1 none; error null for an
// accepted request): "state_load_request_invalid",
// "state_load_unavailable_netplay" or "state_load_request_refused".
void openxr_ready_record_load_request_with(const VrReadyHost &host, int slot, const char *error);
void openxr_ready_report_tick_with(const VrReadyHost &host, uint64_t frame);
// Tests: everything back to the state of a fresh process.
void openxr_ready_reset_for_test();

// The program's calls.
void openxr_ready_record_load_request(int slot, const char *error);
// Runs the report's state machine once; every host frame.
void openxr_ready_report_tick(uint64_t frame);
