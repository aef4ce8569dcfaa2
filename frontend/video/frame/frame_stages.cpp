// frontend/video/frame/frame_stages.cpp — the host frame's stage ring.
#include "frontend/video/frame/frame_stages.h"

#include "diag/trace/seq_ring.h"

namespace {

// Splits each host frame's time into stages and keeps the finished splits in a ring. A frame is
// opened, marks charge the elapsed ticks to the stage that was running, and the end closes the
// last stage and pushes the sample; marks outside an open frame are ignored. The gap between one
// end and the next begin counts as emulation. Queries read the ring alone, so the open frame does
// not show up in them.
struct FrameStagesState {
  qv::diag::SeqRing<FrameStageSample, kFrameStageSlots> ring{};
  FrameStageSample open{};  // the frame being timed
  bool timing = false;      // a frame is open
  FrameStage stage = kStageHost;
  uint64_t stage_start = 0;
  uint64_t last_end = 0;    // 0: no frame ended yet
  uint64_t last_draws = 0;
  bool draws_known = false;
};
FrameStagesState s;

// A scope other than 1 or 2 takes every frame that presented, blank ones included.
bool in_scope(uint8_t path, int scope) {
  if (path == kFramePathNone) return false;
  if (scope == 1) return path == 2 || path == 3;
  if (scope == 2) return path == 1;
  return true;
}

double to_ms(uint64_t ticks, uint64_t frequency) { return double(ticks) * 1000.0 / double(frequency); }

}  // namespace

void frame_stages_begin(uint64_t now) {
  s.open = FrameStageSample{};
  s.open.path = kFramePathNone;
  // The first frame has no earlier end, and a clock that stepped back would wrap the unsigned
  // difference, so in both cases emulation stays 0.
  if (s.last_end != 0 && now >= s.last_end) s.open.ticks[kStageEmulate] = now - s.last_end;
  s.timing = true;
  s.stage = kStageHost;
  s.stage_start = now;
}

void frame_stages_mark(FrameStage stage, uint64_t now) {
  if (!s.timing || stage >= kFrameStageCount) return;
  // Ticks add up, so a stage entered twice in a frame holds the sum of both stretches.
  if (now >= s.stage_start) s.open.ticks[s.stage] += now - s.stage_start;
  s.stage = stage;
  s.stage_start = now;
}

void frame_stages_presented(uint8_t path) {
  if (s.timing) s.open.path = path;
}

void frame_stages_end(uint64_t now, uint64_t frame, uint64_t draw_total) {
  if (!s.timing) return;
  // Marking closes whichever stage was running; the stage named here receives no ticks, since
  // timing stops below.
  frame_stages_mark(kStageHost, now);
  s.open.frame = frame;
  // The first frame only sets the baseline, and a total that went down counts as 0 draws instead
  // of a huge wrapped difference.
  const uint64_t draws = s.draws_known && draw_total >= s.last_draws ? draw_total - s.last_draws : 0;
  s.open.prims = draws > UINT32_MAX ? UINT32_MAX : uint32_t(draws);
  s.last_draws = draw_total;
  s.draws_known = true;
  s.ring.push(s.open);
  s.timing = false;
  s.last_end = now;
}

uint64_t frame_stages_total() { return s.ring.total; }

bool frame_stages_get(uint64_t index, FrameStageSample *out) {
  if (!s.ring.holds(index)) return false;
  if (out) *out = s.ring.at(index);
  return true;
}

void frame_stages_aggregate(int scope, uint64_t frequency, FrameStageAggregate *out) {
  if (!out) return;
  *out = FrameStageAggregate{};
  if (frequency == 0) return;
  double sums[kFrameStageCount] = {}, total_sum = 0, prims = 0;
  for (uint64_t i = s.ring.oldest(); i < s.ring.total; ++i) {
    const FrameStageSample &f = s.ring.at(i);
    if (!in_scope(f.path, scope)) continue;
    double total = 0;
    for (int k = 0; k < kFrameStageCount; ++k) {
      // With 10,000,000 ticks per second, 166,667 ticks are about 16.67 ms.
      const double ms = to_ms(f.ticks[k], frequency);
      sums[k] += ms;
      total += ms;
    }
    const double present = to_ms(f.ticks[kStagePresent], frequency);
    if (total > out->total_ms_max) out->total_ms_max = total;
    if (present > out->present_ms_max) out->present_ms_max = present;
    total_sum += total;
    prims += f.prims;
    ++out->frames;
  }
  // Without a matching frame the zeroed result stands, and the divisions below are avoided.
  if (!out->frames) return;
  const double n = double(out->frames);
  out->total_ms_avg = total_sum / n;
  for (int k = 0; k < kFrameStageCount; ++k) out->stage_ms_avg[k] = sums[k] / n;
  out->prims_avg = prims / n;
}

void frame_stages_clear() {
  // Resetting the total is enough to drop the samples, as an index must lie below it; the slots
  // keep their old bytes.
  s.ring.total = 0;
  s.timing = false;
  s.stage = kStageHost;
  s.stage_start = s.last_end = s.last_draws = 0;
  s.draws_known = false;
}
