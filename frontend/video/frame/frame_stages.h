// frontend/video/frame/frame_stages.h — the host frame's time split into
// stages: the guest's emulation since the previous frame, the frame's own host
// work (events, input, audio, hooks), the pacing wait, the present, and the
// hand-over to the render thread. Each frame's split is kept in a ring of the
// newest frames, read by the debug server's frame timings.
//
// The frame loop marks the stages with performance-counter ticks it reads
// itself; marking touches only this module's static record (no allocation,
// no lock; the frame loop's thread only).
#pragma once

#include <cstdint>

enum FrameStage : uint8_t {
  kStageEmulate,
  kStageHost,
  kStagePace,
  kStagePresent,
  kStageRender,
  kFrameStageCount
};

// What one host frame spent, in performance-counter ticks per stage. path
// is the present path of the present ring (0 blank, 1 native 4:3, 2 wide,
// 3 canonical), kFramePathNone when the frame presented nothing.
constexpr uint8_t kFramePathNone = 0xFF;
struct FrameStageSample {
  uint64_t frame;
  uint64_t ticks[kFrameStageCount];
  uint32_t prims;  // drawing commands the GPU executed for the frame
  uint8_t path;
};
constexpr uint32_t kFrameStageSlots = 1024;

// The frame's start: the time since the previous frame's end was emulation;
// the host stage runs from now.
void frame_stages_begin(uint64_t now);
// The stage that runs from now on.
void frame_stages_mark(FrameStage stage, uint64_t now);
// The frame presented through path.
void frame_stages_presented(uint8_t path);
// The frame's end: the sample is kept; draw_total is the GPU's running
// count of drawing commands.
void frame_stages_end(uint64_t now, uint64_t frame, uint64_t draw_total);

uint64_t frame_stages_total();
// Copies sample index; false when it is not below the total or no longer held.
bool frame_stages_get(uint64_t index, FrameStageSample *out);

// Means and maxima over the held samples of frames that presented: scope 0
// every such frame, 1 widescreen frames (wide or canonical path), 2 native
// 4:3 frames. Milliseconds at frequency ticks per second.
struct FrameStageAggregate {
  uint64_t frames;
  double total_ms_avg, total_ms_max;
  double stage_ms_avg[kFrameStageCount];
  double present_ms_max;
  double prims_avg;
};
void frame_stages_aggregate(int scope, uint64_t frequency, FrameStageAggregate *out);

// Forgets every sample and the open frame (tests, session reset).
void frame_stages_clear();
