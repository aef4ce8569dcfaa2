// tests/gpu/recording_backend.h — a backend table that records every call
// and draws through the software rasteriser. It is offered as the Vulkan
// renderer's table while g_recorder_available is set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordedCall {
  std::string slot;
  std::vector<int64_t> args;
};

extern std::vector<RecordedCall> g_calls;
extern bool g_recorder_available;
// The Vulkan slot of the GPU's services while the recorder stands in for it.
const struct GpuRenderBackend *recorder_backend_get(void);

// Calls of one slot, in order.
std::vector<RecordedCall> calls_of(const std::string &slot);
// Slots of the drawing calls only (fills, copies, triangles, rects, lines).
std::vector<std::string> draw_slots();
