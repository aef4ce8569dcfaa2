// runtime/neighbours.h — what the execution core calls in other subsystems.
//
// One include for the core's own files.
#ifndef QV_RUNTIME_NEIGHBOURS_H
#define QV_RUNTIME_NEIGHBOURS_H

#include <stdint.h>

#include "devices/cdrom.h"
#include "devices/mdec.h"
#include "devices/spu.h"
#include "diag/debug_server.h"
#include "diag/fntrace.h"
#include "diag/parity_trace.h"
#include "diag/starvation_ring.h"
#include "diag/switches.h"
#include "dyncode/data_shards.h"
#include "dyncode/dirty_ram_interp.h"
#include "dyncode/overlay_loader.h"
#include "frontend/host_services.h"
#include "gpu/gpu.h"
#include "gte/pgxp.h"
#include "input/card_trace.h"
#include "input/sio.h"
#include "mods/mod_runtime.h"
#include "render/framegen/render_pass.h"
#include "runtime/include/psx_cpu_state.h"
#endif
