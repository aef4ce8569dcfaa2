/* gpu/gpu_runtime_deps.h — what the GPU calls in its neighbours, in one
 * include: the guest execution core (interrupts, video timing, the bus, the
 * packet key, the host frame counter, the session and mod hooks), the
 * diagnostics hooks, the precision geometry and the serial port. What it
 * needs of the layers above (renderers, HD textures, text translation) comes
 * through the hook table they register (gpu_services.h). */
#ifndef QV_GPU_RUNTIME_DEPS_H
#define QV_GPU_RUNTIME_DEPS_H

#include <stdint.h>

#include "diag/crash/crash_trace.h"
#include "diag/server/debug_server.h"
#include "diag/trace/event_ring.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/gpu_timeline.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "input/sio/sio.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_session.h"
#include "runtime/include/psx_timers.h"
#endif
