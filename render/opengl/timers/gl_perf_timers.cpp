// render/opengl/timers/gl_perf_timers.cpp — the renderer's per-frame GPU timings
// and work counters, and their aggregates for the debug server.
//
// GPU time is taken with timestamp queries rather than elapsed-time ones:
// the mirror draws fall inside the scene, and the render-thread cost probe
// keeps its own elapsed-time queries open, which elapsed-time queries of
// ours would collide with.
#include "render/opengl/timers/gl_perf_timers.h"

#include <SDL.h>

#include <algorithm>

#include "render/opengl/gl_api.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"

namespace {

constexpr int kRing = 4;           // frames in flight before a slot is reused
constexpr int kMirrorTimed = 32;   // mirror draws timed per frame; later ones are counted only
enum : int { kTsSceneOpen, kTsPresentBegin, kTsPresentEnd, kTsFixed };
enum : uint8_t { kSlotIdle, kSlotScene, kSlotPresent, kSlotPending };

// What one frame counted; the query names of its slot stay across frames.
struct PerfCounts {
  uint32_t mirrors_timed, mirror_passes;
  uint32_t batches, wide_sets, fbo_creates;
  uint64_t cpu_ticks[kGlPerfCpuSpans];
  uint32_t mirror_depth;  // a queued replay may run inside a mirror draw
  bool mirror_open;       // a timestamp pair is open
};

struct PerfSlot {
  GLuint ts[kTsFixed];
  GLuint mirror[kMirrorTimed][2];
  PerfCounts c;
  uint8_t state;
};

struct PerfSums {
  uint64_t frames;
  double scene_ms, scene_max, present_ms, present_max, mirror_ms, mirror_max, mirror_passes;
  double cpu_ms[kGlPerfCpuSpans];
  double batches, wide_sets, fbo_creates;
};

// The timer record, owned by the thread holding the context.
struct GlPerfTimers {
  PerfSlot slot[kRing];
  int cur;
  int queries;  // -1 not probed, 0 unavailable, 1 generated
  PerfSums sums[3];
};
GlPerfTimers s_perf{{}, 0, -1, {}};

// The counters record.
struct GlPerfTimerCounters {
  uint64_t dropped;  // slots reused before their results came back
};
GlPerfTimerCounters s_perf_counters{};

bool queries_ready() {
  if (!gl_renderer.ctx) return false;
  if (s_perf.queries < 0) {
    const bool entry_points = p_glGenQueries && p_glQueryCounter && p_glGetQueryObjectui64v;
    s_perf.queries = entry_points ? 1 : 0;
    if (s_perf.queries)
      for (PerfSlot &s : s_perf.slot) {
        p_glGenQueries(kTsFixed, s.ts);
        p_glGenQueries(kMirrorTimed * 2, &s.mirror[0][0]);
      }
  }
  return s_perf.queries == 1;
}

void stamp(GLuint q) { p_glQueryCounter(q, GL_TIMESTAMP); }

bool available(GLuint q) {
  GLuint64 ready = 0;
  p_glGetQueryObjectui64v(q, GL_QUERY_RESULT_AVAILABLE, &ready);
  return ready != 0;
}

double result_ms(GLuint q) {
  GLuint64 ns = 0;
  p_glGetQueryObjectui64v(q, GL_QUERY_RESULT, &ns);
  return double(ns) / 1e6;
}

double span_ms(GLuint from, GLuint to) { return std::max(0.0, result_ms(to) - result_ms(from)); }

void add_to(PerfSums &sums, double scene, double present, double mirror, const PerfSlot &s) {
  const double tick_ms = 1000.0 / double(SDL_GetPerformanceFrequency());
  ++sums.frames;
  sums.scene_ms += scene;
  sums.scene_max = std::max(sums.scene_max, scene);
  sums.present_ms += present;
  sums.present_max = std::max(sums.present_max, present);
  sums.mirror_ms += mirror;
  sums.mirror_max = std::max(sums.mirror_max, mirror);
  sums.mirror_passes += s.c.mirror_passes;
  for (int i = 0; i < kGlPerfCpuSpans; ++i) sums.cpu_ms[i] += double(s.c.cpu_ticks[i]) * tick_ms;
  sums.batches += s.c.batches;
  sums.wide_sets += s.c.wide_sets;
  sums.fbo_creates += s.c.fbo_creates;
}

// A pending slot whose queries have all come back is folded in and freed.
void harvest(PerfSlot &s) {
  for (GLuint q : s.ts)
    if (!available(q)) return;
  for (uint32_t i = 0; i < s.c.mirrors_timed; ++i)
    if (!available(s.mirror[i][0]) || !available(s.mirror[i][1])) return;
  double mirror = 0.0;
  for (uint32_t i = 0; i < s.c.mirrors_timed; ++i) mirror += span_ms(s.mirror[i][0], s.mirror[i][1]);
  // Draws past the timed ones are taken to cost what the timed ones did.
  if (s.c.mirrors_timed) mirror *= double(s.c.mirror_passes) / double(s.c.mirrors_timed);
  const double scene = span_ms(s.ts[kTsSceneOpen], s.ts[kTsPresentBegin]);
  const double present = span_ms(s.ts[kTsPresentBegin], s.ts[kTsPresentEnd]);
  const bool wide = s.c.wide_sets > 0 || s.c.mirror_passes > 0;
  add_to(s_perf.sums[0], scene, present, mirror, s);
  add_to(s_perf.sums[wide ? 1 : 2], scene, present, mirror, s);
  s.state = kSlotIdle;
}

PerfSlot *open_slot() {
  PerfSlot &s = s_perf.slot[s_perf.cur];
  return s.state == kSlotScene || s.state == kSlotPresent ? &s : nullptr;
}

}  // namespace

void gl_perf_timers_frame_open(void) {
  if (!queries_ready()) return;
  PerfSlot &s = s_perf.slot[s_perf.cur];
  if (s.state == kSlotPending) ++s_perf_counters.dropped;
  s.c = PerfCounts{};
  s.state = kSlotScene;
  stamp(s.ts[kTsSceneOpen]);
}

void gl_perf_timers_present_begin(void) {
  if (!open_slot()) gl_perf_timers_frame_open();
  PerfSlot *s = open_slot();
  if (!s || s->state != kSlotScene) return;
  s->state = kSlotPresent;
  stamp(s->ts[kTsPresentBegin]);
}

void gl_perf_timers_frame_close(void) {
  gl_perf_timers_present_begin();
  PerfSlot *s = open_slot();
  if (!s) return;
  if (s->c.mirror_open) {
    s->c.mirror_depth = 1;
    gl_perf_timers_mirror_end();
  }
  stamp(s->ts[kTsPresentEnd]);
  s->state = kSlotPending;
  s_perf.cur = (s_perf.cur + 1) % kRing;
  for (int i = 0; i < kRing; ++i) {
    PerfSlot &older = s_perf.slot[(s_perf.cur + i) % kRing];
    if (older.state == kSlotPending) harvest(older);
  }
}

void gl_perf_timers_mirror_begin(void) {
  PerfSlot *s = open_slot();
  if (!s || s->c.mirror_depth++ > 0) return;
  ++s->c.mirror_passes;
  if (s->c.mirrors_timed >= kMirrorTimed) return;
  s->c.mirror_open = true;
  stamp(s->mirror[s->c.mirrors_timed][0]);
}

void gl_perf_timers_mirror_end(void) {
  PerfSlot *s = open_slot();
  if (!s || s->c.mirror_depth == 0 || --s->c.mirror_depth > 0 || !s->c.mirror_open) return;
  s->c.mirror_open = false;
  stamp(s->mirror[s->c.mirrors_timed++][1]);
}

void gl_perf_timers_note_batch(void) {
  if (PerfSlot *s = open_slot()) ++s->c.batches;
}
void gl_perf_timers_note_wide_set(void) {
  if (PerfSlot *s = open_slot()) ++s->c.wide_sets;
}
void gl_perf_timers_note_fbo_create(void) {
  if (PerfSlot *s = open_slot()) ++s->c.fbo_creates;
}
void gl_perf_timers_add_cpu(GlPerfCpuSpan span, uint64_t ticks) {
  if (PerfSlot *s = open_slot(); s && span < kGlPerfCpuSpans) s->c.cpu_ticks[span] += ticks;
}

void gl_perf_timers_release(int) {
  // The query names go with the context; nothing of a lost context is read.
  s_perf = GlPerfTimers{{}, 0, -1, {}};
  s_perf_counters = GlPerfTimerCounters{};
}

qv::gl::GlPerfCpuScope::GlPerfCpuScope(GlPerfCpuSpan span) : span_(span), start_(SDL_GetPerformanceCounter()) {}
qv::gl::GlPerfCpuScope::~GlPerfCpuScope() { gl_perf_timers_add_cpu(span_, SDL_GetPerformanceCounter() - start_); }

extern "C" int gl_renderer_perf_aggregate(int selector, GlPerfAggregate *out) {
  gl_rt_bracket("perf_aggregate");
  if (!out) return 0;
  *out = GlPerfAggregate{};
  // Selector -1 all, 1 native-wide, 0 4:3; the sums are kept all, wide, 4:3.
  const int scope = selector == -1 ? 0 : selector == 1 ? 1 : selector == 0 ? 2 : -1;
  if (scope < 0 || !s_perf.sums[scope].frames) return 0;
  const PerfSums &s = s_perf.sums[scope];
  const double n = double(s.frames);
  *out = GlPerfAggregate{s.frames,
                         s.scene_ms / n,
                         s.scene_max,
                         s.present_ms / n,
                         s.present_max,
                         s.mirror_ms / n,
                         s.mirror_max,
                         s.mirror_passes / n,
                         s.cpu_ms[kGlPerfCpuFlush] / n,
                         s.cpu_ms[kGlPerfCpuWide] / n,
                         s.batches / n,
                         s.wide_sets / n,
                         s.fbo_creates / n,
                         s_perf_counters.dropped};
  return int(std::min<uint64_t>(s.frames, 0x7FFFFFFF));
}
