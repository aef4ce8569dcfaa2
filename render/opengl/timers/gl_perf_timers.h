// render/opengl/timers/gl_perf_timers.h — the renderer's per-frame timings: GPU
// timestamps around the scene (everything drawn between two swaps), the
// present and the native-wide mirror draws, plus the frame's work counters
// (batches flushed, wide targets set, framebuffers created, host time in
// CPU read-backs and in mirror submission).
//
// Each frame owns one slot of a small ring of query objects; a slot is read
// back only once the driver reports its last timestamp available, a few
// frames later, so nothing waits on the GPU. A slot still busy when the
// ring comes round again is dropped. Every call runs on the thread holding
// the context and touches only this module's static record: no allocation
// (the query names are generated once), no log, no lock.
#pragma once

#include <cstdint>

// Host-side spans added to the open frame.
enum GlPerfCpuSpan : uint8_t { kGlPerfCpuFlush, kGlPerfCpuWide, kGlPerfCpuSpans };

// The frame's scene ends and its present begins (later calls before the
// swap are ignored).
void gl_perf_timers_present_begin(void);
// Just before the swap: the present ends and the frame closes; finished
// slots are folded into the aggregates. After the swap the next frame's
// scene opens.
void gl_perf_timers_frame_close(void);
void gl_perf_timers_frame_open(void);
// One mirror draw into the native-wide surface.
void gl_perf_timers_mirror_begin(void);
void gl_perf_timers_mirror_end(void);
void gl_perf_timers_note_batch(void);
void gl_perf_timers_note_wide_set(void);
void gl_perf_timers_note_fbo_create(void);
void gl_perf_timers_add_cpu(GlPerfCpuSpan span, uint64_t ticks);
// The query names deleted (context current) or forgotten; the aggregates
// start over.
void gl_perf_timers_release(int context_current);

namespace qv::gl {

// Adds the performance-counter ticks from its construction to its end to
// one host span of the open frame.
class GlPerfCpuScope {
 public:
  explicit GlPerfCpuScope(GlPerfCpuSpan span);
  ~GlPerfCpuScope();
  GlPerfCpuScope(const GlPerfCpuScope &) = delete;
  GlPerfCpuScope &operator=(const GlPerfCpuScope &) = delete;

 private:
  GlPerfCpuSpan span_;
  uint64_t start_;
};

}  // namespace qv::gl
