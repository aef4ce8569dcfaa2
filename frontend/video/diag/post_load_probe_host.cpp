// frontend/video/diag/post_load_probe_host.cpp — the post-load probe bound to
// the execution core, the GPU, the CD-ROM controller, run-time code and the
// OpenGL renderer.
#include <SDL2/SDL.h>

#include "devices/cdrom/cdrom.h"
#include "diag/guest/guest_view.h"
#include "diag/log.h"
#include "diag/trace/fntrace.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/load_accel.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/dyncode_session.h"
#include "frontend/session_globals.h"
#include "frontend/video/diag/post_load_probe.h"
#include "gpu/gpu.h"
#include "gpu/gpu_diag.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

namespace {
// The global-pointer words the probe shows: the game keeps its frame and
// loader state at these offsets from r28.
constexpr uint32_t kGpWordA = 0x9F8, kGpWordB = 0xA48;

// Reads guest memory at r28 plus the offset. Without a CPU or a word reader it gives 0, which the
// status line shows just like a stored 0.
int gp_word(const CPUState *cpu, uint32_t offset) {
  if (!cpu || !cpu->read_word) return 0;
  return int(cpu->read_word(cpu->gpr[28] + offset));
}

// The record is zeroed first, so whatever is skipped below reads 0. Sampling also changes state:
// it takes the OpenGL present counts and clears max_chunk, so an extra call between two vblanks
// would remove those values from the next status line.
void sample(PostLoadSample *o) {
  *o = PostLoadSample{};
  const CPUState *cpu = debug_cpu_ptr;
  if (cpu) {
    o->live_pc = cpu->pc;
    o->ra = cpu->gpr[31];
    // On the PlayStation's MIPS CPU, coprocessor 0 register 12 is the status register and 13 the
    // cause register.
    o->sr = cpu->cop0[12];
    o->cause = cpu->cop0[13];
  }
  o->irq_pc = psx_last_irq_check_pc();
  o->resume_pc = psx_compiled_irq_resume_pc();
  o->func = g_debug_current_func_addr;
  o->store = g_debug_last_store_pc;
  o->idle = g_idle_skip_last_pc;
  o->unit_depth = g_call_unit_depth;
  o->dispatch_depth = g_psx_dispatch_depth;
  gl_renderer_present_probe_take(&o->gl_skipped, &o->gl_swaps, &o->gl_dirty_marks, &o->gl_forced);
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  o->fb_w = uint32_t(info.width);
  o->fb_h = uint32_t(info.height);
  o->fb_x = uint32_t(info.x);
  o->fb_y = uint32_t(info.y);
  o->disabled = info.disabled;
  o->depth24 = info.is24;
  // The renderer is asked about the rectangle when OpenGL is active and the display area is not
  // empty; otherwise the field is 0.
  o->rect_dirty = g_session.gl_active && info.width > 0 && info.height > 0
                      ? gl_renderer_present_rect_dirty(info.x, info.y, info.width, info.height)
                      : 0;
  o->gp0_words = gpu_get_gp0_count();
  CdromDebugState cd{};
  // Without a snapshot these five fields keep their 0; the three below are read either way.
  if (cdrom_debug_snapshot(&cd)) {
    o->cd_pending = cd.second_response_active;
    o->cd_cmd = cd.second_response_cmd;
    o->cd_delay = cd.second_response_delay;
    o->cd_reading = cd.reading;
    o->cd_read_delay = cd.read_delay;
  }
  o->cd_xa = cdrom_xa_stream_active();
  o->cd_wait = cdrom_savestate_cd_wait_active();
  o->cd_boost = cdrom_savestate_boost_vblanks_remaining();
  int32_t in_exception = 0;
  uint64_t cooldown = 0;
  psx_get_freeze_diag(nullptr, nullptr, &in_exception, &cooldown, nullptr, nullptr);
  o->exception_depth = in_exception;
  // Caps the 64-bit count at the largest int, so 0x80000000 shows as 2147483647 and not as a
  // negative number.
  o->cooldown = int(cooldown > 0x7FFFFFFF ? 0x7FFFFFFF : cooldown);
  o->istat = i_stat;
  o->imask = i_mask;
  o->vblank_raised = g_vblank_raise_count;
  o->vblank_delivered = g_vblank_deliver_count;
  o->vblank_acked = g_vblank_ack_count;
  // The cast only fits the call's parameter type; without a CPU the field is 0.
  o->tcb = cpu ? psx_sched_current_tcb(const_cast<CPUState *>(cpu)) : 0;
  o->gp9f8 = gp_word(cpu, kGpWordA);
  o->gpA48 = gp_word(cpu, kGpWordB);
  o->dirty_blocks = g_dirty_ram_blocks_run;
  o->dirty_insns = g_dirty_ram_insns_run;
  o->dirty_pumps = g_dirty_pump_count;
  o->stores = g_guest_store_count;
  o->cycles = psx_get_cycle_count();
  psx_interrupt_check_path_diag(&o->check_path[0], &o->check_path[1], &o->check_path[2], &o->check_path[3],
                                &o->check_path[4], &o->check_path[5]);
  overlay_loader_get_ci_skip_diag(o->ci_skip);
  o->advance_calls = g_psx_cycle_advance_diag.calls;
  o->advance_sum = g_psx_cycle_advance_diag.sum;
  o->services = g_psx_cycle_advance_diag.services;
  o->advance_max = g_psx_cycle_advance_diag.max_chunk;
  // A maximum cannot be subtracted like the totals beside it, so it restarts at 0 and the next
  // sample covers its own interval.
  g_psx_cycle_advance_diag.max_chunk = 0;
  o->idle_skips = g_idle_skip_count;
  o->idle_cycles = g_idle_skip_cycles;
  psx_vsync_query_hle_horizon_totals(&o->horizon_hits, &o->horizon_cycles);
  // Read near the end of each sample, so host_ms runs from sample to sample and includes the
  // probe's own writing in between.
  o->perf_counter = SDL_GetPerformanceCounter();
  o->perf_frequency = SDL_GetPerformanceFrequency();
}

// Off leaves the counters at their last values. On clears them, max_chunk included, and resets the
// present probe, so a baseline has to be sampled after this call.
void cycle_diag(int on) {
  g_plp_cycle_diag = on ? 1 : 0;
  if (!on) return;
  g_psx_cycle_advance_diag = PsxCycleAdvanceDiag{};
  gl_renderer_present_probe_reset();
}

// The line is passed as an argument, so a percent sign in it is not read as a format.
void write_line(const char *line) { psx_log("%s", line); }

// Initialised by position: the order must follow the members of PostLoadProbeHost.
const PostLoadProbeHost kSystem = {sample, cycle_diag, write_line};
}  // namespace

void post_load_probe_on_vblank(int turbo, int reached) { post_load_probe_vblank_with(kSystem, turbo, reached); }
void post_load_probe_arm() { post_load_probe_arm_with(kSystem); }
