// runtime/neighbours.h — what the execution core calls in other subsystems.
//
// One include for the core's own files.
#ifndef QV_RUNTIME_NEIGHBOURS_H
#define QV_RUNTIME_NEIGHBOURS_H

#include <stdint.h>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/spu.h"
#include "diag/server/debug_server.h"
#include "diag/switches.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/parity_trace.h"
#include "diag/trace/starvation_ring.h"
#include "runtime/include/psx_data_shards.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_host.h"
#include "gpu/gpu.h"
#include "gte/pgxp.h"
#include "input/sio/card_trace.h"
#include "input/sio/sio.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_render_pass.h"
#include "runtime/include/psx_cpu_state.h"
#endif
