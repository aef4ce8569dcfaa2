// render/framegen/vr/vr_bridge.cpp — the VR output bridge without a VR
// runtime: the status block says "not_compiled", no session starts, and
// what stays observable is the records, their checks and the empty input
// and hand snapshots.
#include "render/framegen/vr/vr_bridge.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// The entry points compare a caller's size field with these sizes, so a changed layout would turn
// away callers built with the old one.
static_assert(sizeof(OpenXrSurface) == 64, "a surface record is 64 bytes");
static_assert(sizeof(OpenXrInput) == 96, "an input record is 96 bytes");
static_assert(sizeof(OpenXrHands) == 240, "a hand record is 240 bytes");

constexpr uint32_t kSurfaceSlots = 2;
constexpr float kPositionLimit = 100, kOrientationSlack = 0.01f;
constexpr float kSideLowest = 0.001f, kSideHighest = 2;

// The slot owns pixels, a heap block that only grows until shutdown frees it. Once an upload
// succeeds, record.pixels points to the same block.
struct SurfaceSlot {
  OpenXrSurface record;
  uint8_t *pixels;
  size_t capacity;
};

// Emulation thread; cleared by psx_openxr_shutdown.
struct VrBridgeState {
  OpenXrStats stats;
  OpenXrInput input;
  OpenXrHands hands;
  // Kept outside hands because reset_hands clears that record whole; the count must go on rising
  // across resets and shutdowns.
  uint64_t hands_sequence;
  SurfaceSlot surfaces[kSurfaceSlots];
  // Bit n is set while slot n holds an uploaded image.
  uint32_t surface_mask;
  double quad_distance; /* 0: no native screen */
};
VrBridgeState initial_state();
VrBridgeState s = initial_state();

void reset_hands() {
  s.hands = OpenXrHands{};
  s.hands.size = sizeof(OpenXrHands);
  s.hands.age_ms = -1;
  s.hands.sequence = ++s.hands_sequence;
}

VrBridgeState initial_state() {
  VrBridgeState v{};
  std::strcpy(v.stats.stage, "not_compiled");
  v.hands.size = sizeof(OpenXrHands);
  v.hands.age_ms = -1;
  return v;
}

bool finite_within(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

// Only a leading 0 turns the mirror off; unrecognised text such as "off" falls through to 1, the
// left eye.
int parse_mirror(const char *v) {
  if (!v || !v[0]) return 1;
  if (v[0] == '0') return 0;
  if (!std::strcmp(v, "sbs") || !std::strcmp(v, "both") || !std::strcmp(v, "2")) return 2;
  if (!std::strcmp(v, "right") || !std::strcmp(v, "r") || !std::strcmp(v, "3")) return 3;
  return 1;
}

}  // namespace

extern "C" {

// Shutdown comes first, since it frees the surface pixels. The whole status block is then cleared,
// upload counts included, so stage has to be written again.
int psx_openxr_enable(int on) {
  psx_openxr_shutdown();
  s.stats = OpenXrStats{};
  std::strcpy(s.stats.stage, "not_compiled");
  return on == 0 ? 1 : 0;
}

void psx_openxr_shutdown(void) {
  for (SurfaceSlot &slot : s.surfaces) {
    std::free(slot.pixels);
    slot.pixels = nullptr;
    slot.capacity = 0;
  }
  // The mask must fall together with the freed blocks, or psx_openxr_surface_get would hand out a
  // record whose pixels are gone.
  s.surface_mask = 0;
  s.stats.enabled = 0;
  s.quad_distance = 0;
  s.input = OpenXrInput{};
  reset_hands();
}

uint64_t psx_openxr_recenter(void) {
  reset_hands();
  return s.hands_sequence;
}

// The caller fills in size before the call. Each accepted call also discards the hand record and
// so advances its sequence.
int psx_openxr_input(OpenXrInput *input) {
  if (!input || input->size != sizeof(OpenXrInput)) return 0;
  // Taken before the record is cleared, so the count continues; after a shutdown it starts again
  // at 1.
  const uint64_t sequence = s.input.sequence + 1;
  s.input = OpenXrInput{};
  s.input.size = sizeof(OpenXrInput);
  s.input.sequence = sequence;
  reset_hands();
  *input = s.input;
  return 1;
}

// Advances no sequence. Until the first accepted psx_openxr_input call, and after a shutdown, the
// copy is all zero, size included.
void psx_openxr_input_snapshot(OpenXrInput *out) {
  if (out) *out = s.input;
}

int psx_openxr_hands(OpenXrHands *hands) {
  if (!hands || hands->size != sizeof(OpenXrHands)) return 0;
  *hands = s.hands;
  hands->size = sizeof(OpenXrHands);
  hands->age_ms = -1;
  return 1;
}

void psx_openxr_stats(OpenXrStats *out) {
  if (out) *out = s.stats;
}

int psx_openxr_session_active(int, int) {
  const OpenXrStats &st = s.stats;
  return st.compiled && st.enabled && st.initialized && st.running ? 1 : 0;
}

int psx_openxr_interp_gate(int a, int b, int c, int d) { return a && b && c && d ? 1 : 0; }

int psx_openxr_surface_valid(const OpenXrSurface *v) {
  if (!v || v->size != sizeof(OpenXrSurface) || v->slot >= kSurfaceSlots || !v->pixels) return 0;
  if (v->width < 1 || v->width > 1024 || v->height < 1 || v->height > 1024 || v->flags > OPENXR_FACE_VIEWER) return 0;
  for (float p : v->position)
    if (!finite_within(p, kPositionLimit)) return 0;
  float n2 = 0;
  for (float q : v->orientation) {
    if (!std::isfinite(q)) return 0;
    // The sum is the squared length, so (0, 0, 0, 1.004) gives about 1.008 and passes, while 1.01
    // gives 1.0201 and fails. A sum that overflows to infinity fails too.
    n2 += q * q;
  }
  if (!(std::fabs(n2 - 1) <= kOrientationSlack)) return 0;
  for (float side : {v->width_m, v->height_m})
    if (!std::isfinite(side) || side < kSideLowest || side > kSideHighest) return 0;
  return 1;
}

int psx_openxr_surface(const OpenXrSurface *v) {
  if (!psx_openxr_surface_valid(v)) return 0;
  // The surface needs an open, tracked frame and no virtual screen. Nothing in this bridge sets
  // frame_open or tracking, so even a valid record gets 0 here.
  if (!s.stats.frame_open || !s.stats.tracking || s.quad_distance > 0) return 0;
  SurfaceSlot &slot = s.surfaces[v->slot];
  // Widened before multiplying; the largest accepted image, 1024 x 1024, takes 4194304 bytes.
  const size_t bytes = size_t(v->width) * v->height * 4;
  if (slot.capacity < bytes) {
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated. The slot then keeps its earlier image, record and mask bit.
    void *grown = std::realloc(slot.pixels, bytes);
    if (!grown) {
      ++s.stats.surface_failures;
      return 0;
    }
    slot.pixels = static_cast<uint8_t *>(grown);
    slot.capacity = bytes;
  }
  std::memcpy(slot.pixels, v->pixels, bytes);
  slot.record = *v;
  // Replaces the caller's pointer with the slot's copy, so the caller's pixels need not outlive
  // the call.
  slot.record.pixels = slot.pixels;
  ++s.stats.surface_uploads;
  s.surface_mask |= 1u << v->slot;
  return 1;
}

// The slot range is tested before the shift and the index. The returned pixels still belong to the
// slot: a later upload may move or overwrite them, and shutdown frees them.
int psx_openxr_surface_get(uint32_t slot, OpenXrSurface *out) {
  if (!out || slot >= kSurfaceSlots || !(s.surface_mask >> slot & 1u) || !s.stats.frame_open || s.quad_distance > 0)
    return 0;
  *out = s.surfaces[slot].record;
  return 1;
}

// The frame operations answer 0 without touching their arguments: the pose stays unwritten and the
// copy callback is never run.
int psx_openxr_view(int, GTERenderPose *) { return 0; }
int psx_openxr_begin(int, int, double) { return 0; }
int psx_openxr_quad(double, double, double) { return 0; }
int psx_openxr_end(int, OpenXrCopyFn) { return 0; }
void psx_openxr_pair_metadata(uint64_t, uint64_t) {}
void psx_openxr_native_metadata(uint64_t) {}

int xr_mirror_mode(void) {
  // The static makes the first call decide; later changes to the environment have no effect.
  static const int mode = parse_mirror(std::getenv("PSX_VR_DESKTOP_MIRROR"));
  return mode;
}

int xr_mirror_active(void) { return xr_mirror_mode() ? int(s.stats.running != 0) : 0; }

}  // extern "C"
