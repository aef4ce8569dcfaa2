// frontend/boot/core_services.h — the console core's run loop, kernel-call
// plan, thread scheduler, dispatcher and overrides as the boot and the guest
// run call them.
#pragma once

#include "runtime/include/psx_bios_hle.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/psx_scheduler_run.h"
