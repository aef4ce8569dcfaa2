/* gpu/gpu_runtime_deps.h — what the GPU calls in its neighbours, in one
 * include: the guest execution core (interrupts, video timing, the bus and
 * the packet key), the frontend's frame counter, the diagnostics hooks, the
 * mod runtime, the text translation, the HD-texture service, the OpenGL and
 * Vulkan renderers, frame generation, the precision geometry, the serial
 * port and the netplay interface. */
#ifndef QV_GPU_RUNTIME_DEPS_H
#define QV_GPU_RUNTIME_DEPS_H

#include <stdint.h>

#include "diag/crash_trace.h"
#include "diag/debug_server.h"
#include "diag/event_ring.h"
#include "diag/fntrace.h"
#include "diag/gpu_timeline.h"
#include "frontend/host_services.h"
#include "gpu/gpu_backend.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "input/sio.h"
#include "mods/mod_runtime.h"
#include "plugins/text_xlate.h"
#include "render/framegen/frame_generation.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/vulkan/vk_backend.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_timers.h"
#include "state/psx_netplay.h"
#include "state/psx_netplay_rb.h"
#include "textures/gpu_hd_textures.h"
#include "textures/mod_texture_banks.h"
#endif
