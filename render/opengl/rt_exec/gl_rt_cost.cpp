// render/opengl/rt_exec/gl_rt_cost.cpp — what each frame costs the render
// thread: CPU time between two frame marks without idle time, swaps and paused
// stretches, and, where the driver has timer queries, the GPU time of the same
// frame. The dynamic-resolution controller and frame generation read the
// results.
//
// GPU results are read back only once available, never waited for, with at
// most 8 frames of queries outstanding. Render thread only, except the
// request switch and the results, which the emulation thread reads.
#include <atomic>

#include "diag/switches.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/post/gl_post.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_exec/gl_rt_cost.h"

namespace {
constexpr int kSlots = 8;
constexpr int kSegments = 4;
constexpr double kEmaKeep = 0.9;

struct RthfState {
  int open, taint, paused;
  uint64_t pause_t0, pause_swap;
  uint64_t t0, idle0, swap0, excl;
  int qok = -1;  // GPU timers: -1 not probed, 0 unavailable, 1 available
  GLuint q[kSlots][kSegments];
  int nseg[kSlots];
  uint64_t slot_cpu[kSlots];
  uint32_t head, tail;  // frame slots begun and finished (slot = value AND 7)
  int has_q;
};
RthfState f;

std::atomic<int> s_want{0};
// Results, read by the emulation thread.
std::atomic<uint64_t> s_frames{0}, s_cost_ns{0}, s_cpu_ns{0}, s_gpu_ns{0}, s_gpu_frames{0}, s_dropped{0};

void add(std::atomic<uint64_t> &v, uint64_t by) { v.fetch_add(by, std::memory_order_relaxed); }

double ema(double old, double sample) { return old == 0.0 ? sample : kEmaKeep * old + (1.0 - kEmaKeep) * sample; }

void probe_timers() {
  const bool entry_points = p_glGenQueries && p_glBeginQuery && p_glEndQuery && p_glGetQueryObjectui64v;
  const char *env = psx_env_value("PSX_DYNRES_GPU_TIMER");
  const bool allowed = !env || env[0] != '0';
  if (entry_points && allowed) {
    p_glGenQueries(kSlots * kSegments, &f.q[0][0]);
    f.qok = 1;
  } else {
    f.qok = 0;
  }
}

bool query_ready(GLuint q) {
  GLuint64 available = 0;
  p_glGetQueryObjectui64v(q, GL_QUERY_RESULT_AVAILABLE, &available);
  return available != 0;
}

void retire_finished_slots() {
  while (f.tail != f.head) {
    const int slot = int(f.tail & (kSlots - 1));
    const int n = f.nseg[slot];
    if (n > 0 && !query_ready(f.q[slot][n - 1])) break;
    uint64_t gpu = 0;
    for (int k = 0; k < n; ++k) {
      GLuint64 ns = 0;
      p_glGetQueryObjectui64v(f.q[slot][k], GL_QUERY_RESULT, &ns);
      gpu += ns;
    }
    const uint64_t cpu = f.slot_cpu[slot];
    add(s_cpu_ns, cpu);
    add(s_gpu_ns, gpu);
    add(s_gpu_frames, 1);
    add(s_cost_ns, cpu > gpu ? cpu : gpu);
    add(s_frames, 1);
    s_fg_real_ema = ema(s_fg_real_ema, double(cpu) / 1e9);
    s_fg_real_gpu_ema = ema(s_fg_real_gpu_ema, double(gpu) / 1e9);
    ++f.tail;
  }
}
}  // namespace

double s_fg_real_ema = 0.0, s_fg_real_gpu_ema = 0.0;

void rthf_open_if_wanted(int fg_on) {
  if (f.open || !(s_want.load(std::memory_order_relaxed) || fg_on)) return;
  if (f.qok < 0) probe_timers();
  f.open = 1;
  f.taint = f.paused = 0;
  f.excl = 0;
  f.t0 = rt_now_ns();
  f.idle0 = rt_render_idle_ns();
  f.swap0 = s_rthf_swap_ns;
  f.has_q = f.qok == 1 && f.head - f.tail <= uint32_t(kSlots - 1);
  if (!f.has_q) return;
  postfx_end_scene_timer();
  const int slot = int(f.head & (kSlots - 1));
  f.nseg[slot] = 1;
  p_glBeginQuery(GL_TIME_ELAPSED, f.q[slot][0]);
}

void rthf_pause(void) {
  if (!f.open || f.paused) return;
  f.paused = 1;
  f.pause_t0 = rt_now_ns();
  f.pause_swap = s_rthf_swap_ns;
  if (f.has_q) p_glEndQuery(GL_TIME_ELAPSED);
}

void rthf_resume(void) {
  if (!f.open || !f.paused) return;
  f.paused = 0;
  f.excl += rt_now_ns() - f.pause_t0;
  s_rthf_swap_ns = f.pause_swap;
  if (!f.has_q) return;
  const int slot = int(f.head & (kSlots - 1));
  if (f.nseg[slot] < kSegments) {
    p_glBeginQuery(GL_TIME_ELAPSED, f.q[slot][f.nseg[slot]++]);
  } else {
    f.taint = 1;
    p_glBeginQuery(GL_TIME_ELAPSED, f.q[slot][kSegments - 1]);
  }
}

void rthf_taint(void) {
  if (f.open) f.taint = 1;
}

void rthf_close(void) {
  if (!f.open) return;
  if (f.paused) rthf_resume();
  f.open = 0;
  if (f.taint) {
    if (f.has_q) {
      p_glEndQuery(GL_TIME_ELAPSED);
      f.head = f.tail = f.head + 1;  // every waiting GPU result is abandoned
    }
    add(s_dropped, 1);
    return;
  }
  const uint64_t now = rt_now_ns();
  const uint64_t spent = now - f.t0;
  const uint64_t off = (rt_render_idle_ns() - f.idle0) + (s_rthf_swap_ns - f.swap0) + f.excl;
  const uint64_t cpu = spent > off ? spent - off : 0;
  if (!f.has_q) {
    add(s_cpu_ns, cpu);
    add(s_cost_ns, cpu);
    add(s_frames, 1);
    s_fg_real_ema = ema(s_fg_real_ema, double(cpu) / 1e9);
  } else {
    p_glEndQuery(GL_TIME_ELAPSED);
    f.slot_cpu[f.head & (kSlots - 1)] = cpu;
    ++f.head;
  }
  if (f.qok == 1) retire_finished_slots();
}

void rthf_forget(void) {
  f = RthfState{};
}

extern "C" {
int gl_renderer_render_thread_measure(int on) { return s_want.exchange(on ? 1 : 0); }

int gl_rthf_wanted(void) { return s_want.load(std::memory_order_relaxed); }

void gl_renderer_render_thread_costs(uint64_t out[6]) {
  if (!out) return;
  out[0] = s_frames.load();
  out[1] = s_cost_ns.load();
  out[2] = s_cpu_ns.load();
  out[3] = s_gpu_ns.load();
  out[4] = s_gpu_frames.load();
  out[5] = s_dropped.load();
}
}
