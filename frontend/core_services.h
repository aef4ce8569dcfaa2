// frontend/core_services.h — the console core's run loop, kernel-call plan
// and thread scheduler as the boot and the guest run call them.
#pragma once

#include <cstdint>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_overrides.h"

extern "C" {

// Runs the guest from cpu->pc until its top-level dispatch ends or a return
// to the lobby stops it; 4 after a lobby return, else 0.
int psx_scheduler_run(CPUState *cpu);
int psx_return_to_lobby_requested(void);
// Sets the request; while the guest runs it leaves the run at once.
void psx_request_return_to_lobby(void);
void psx_clear_return_to_lobby(void);

// The kernel-call emulation and boot-skip plan (all fields used as booleans).
typedef struct PsxBiosHlePlanRequest {
  uint32_t kernel_calls_wanted;
  uint32_t keep_intro;
  uint32_t fast_boot;
  uint32_t has_deliver_event_anchor;
  uint32_t has_shell_entry_anchor;
  uint32_t has_game_entry;
} PsxBiosHlePlanRequest;
typedef struct PsxBiosHlePlanResult {
  uint32_t kernel_calls;
  uint32_t boot_skip;
  uint32_t kernel_calls_unavailable;
  uint32_t boot_skip_unavailable;
} PsxBiosHlePlanResult;
void psx_bios_hle_plan(PsxBiosHlePlanResult *out, const PsxBiosHlePlanRequest *request);
void psx_bios_hle_configure(int kernel_calls, int boot_skip);
const char *psx_bios_hle_backend_name(void);
int psx_bios_hle_boot_skip_enabled(void);

// The deterministic HLE thread scheduler (PSX_HLE_SCHEDULER decides first).
int psx_hle_scheduler_enabled(void);
}
