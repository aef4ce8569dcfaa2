// frontend/vr/vr_ready_report_host.cpp — the VR-ready report bound to the
// environment, the VR bridge, savestates and the file system.
#include <filesystem>
#include <system_error>

#include <SDL2/SDL.h>

#include "diag/log.h"
#include "diag/switches.h"
#include "frontend/session_globals.h"
#include "frontend/vr/vr_ready_report.h"
#include "platform/runtime_paths.h"

namespace {
// Binds the report's VrReadyHost table to the real environment, VR bridge, savestates, clock and
// files, and forwards the program's two calls through it.
int path_state(const char *path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
  // Tested before ec, because a missing path may set ec too. symlink_status does not follow links,
  // so a dangling link still counts as existing.
  if (st.type() == std::filesystem::file_type::not_found) return 0;
  return ec ? -1 : 1;
}

bool write_file(const char *path, const std::string &text, std::string *error) {
  return psx::atomic_write_file(path, text, error);
}

// Filled by position, so the order must follow VrReadyHost; ticks_ms and execution_generation
// share a signature, and swapping them would still compile.
const VrReadyHost kSystem = {
    psx_env_value,
    path_state,
    psx_openxr_stats,
    savestate_get_status,
    savestate_status_json,
    [] { return uint64_t(SDL_GetTicks()); },
    [] { return g_session.openxr_ready_execution_generation; },
    write_file,
    [](const char *line) { psx_log("%s", line); },
};
}  // namespace

void openxr_ready_record_load_request(int slot, const char *error) {
  openxr_ready_record_load_request_with(kSystem, slot, error);
}

void openxr_ready_report_tick(uint64_t frame) { openxr_ready_report_tick_with(kSystem, frame); }
