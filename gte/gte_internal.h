// gte/gte_internal.h — state and arithmetic shared by the GTE's source files.
// Not for use outside gte/.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "gte/gte.h"
#include "gte/gte_state.h"
#include "gte/pgxp.h"

namespace Quorvalen::GTE {

constexpr int kDomeSiteCap = 32;
constexpr int kDomeProbeSlots = 48;
constexpr int kNclipStatSlots = 256;

struct DomeProbeSlot {
  uint32_t key;  // caller address
  int32_t count; // 0 = free
  int32_t max_sz;
};

// One NCLIP as the exact-sign queries remember it.
struct NclipRecord {
  int32_t native;             // MAC0 result
  bool precise_valid;
  int8_t precise_sign;        // -1, 0, 1
  bool horizontal_saturated;  // the screen clamp cut the triangle horizontally
  uint32_t generation;        // geometry generation when the precise sign was taken
};

// What the precision shadow wants of the GTE's hot paths, read from its
// switches whenever they change (refresh_projection_extras), so that the
// paths test one flag instead of asking the shadow.
struct ShadowHooks {
  bool known = false;                // settled once, on first use
  bool push_sxy = false;             // the shadow runs: projections push sub-pixel positions
  bool op_end = false;               // the shadow is enabled: command ends clear its scalars
  bool preserve_projection = false;  // the shadow projects precisely itself
  bool mvmva = false;                // MVMVA hands its operation over
  bool reg_written = true;           // SXY writes are always told (they keep the FIFO shadow in step)
};

// One cell of the geometry-correction table.
struct GeomCell {
  int32_t x, y;          // 16.16 screen position
  uint32_t generation;
  uint32_t conflict;     // two positions of one generation met here
};

// One entry of the geometry checkpoint log.
struct GeomLogEntry {
  GeomCell *cell;
  GeomCell saved;
};

// Frame-generation source cell and ring entry.
struct FgCell {
  uint32_t newest, second;  // ring sequence numbers, 0 none
  uint32_t stamp;           // (frame stamp << 1) | ambiguous
};
struct FgEntry {
  uint32_t seq, hash, source;
  int32_t view_x, view_y, view_z, h;
};

// The post-effect projection record: written by projections, read by the
// renderer's present path on another thread (seq odd while writing).
struct PostfxRecord {
  std::atomic<uint32_t> control{0};  // bit 0 enabled, bits 1-31 generation of enable changes
  std::atomic<uint32_t> seq{0};
  std::atomic<uint32_t> control_copy{0};
  std::atomic<int32_t> h{0}, ofx{0}, ofy{0};
  // Written by the projection only.
  uint32_t last_control = 0;
  int32_t last_h = 0, last_ofx = 0, last_ofy = 0;
};

constexpr int kScreenCells = 2048 * 2048;
constexpr uint32_t kFgRingEntries = 0x20000;
constexpr uint32_t kGeomFirstLogEntries = 0x4000;

// The cell of integer screen coordinates within -1024..1023.
inline uint32_t screen_cell(int32_t sx, int32_t sy) {
  return static_cast<uint32_t>(sy + 1024) * 2048u + static_cast<uint32_t>(sx + 1024);
}

// RTPS or RTPT in the plain case (gte_rtp.cpp), by command word.
using PlainProjection = void (*)(CPUState *cpu, uint32_t cmd);

// The plain projections for a shadow that does or does not take the
// sub-pixel positions, indexed by (RTPT << 2) | (sf << 1) | lm.
const PlainProjection *plain_projections(bool push);
// The same commands vertex by vertex, never in vector lanes: the scalar twin
// of the vector path, for the differential test.
const PlainProjection *plain_projections_scalar(bool push);

// Bits of GteModuleState::projection_extras.
constexpr uint32_t kExtraXRules = 1u;         // a widescreen ratio or the dome expansion
constexpr uint32_t kExtraDomeProbe = 2u;      // the dome probe counts far projections
constexpr uint32_t kExtraSandbox = 4u;        // the replay sandbox is open
constexpr uint32_t kExtraPreciseShadow = 8u;  // the shadow projects precisely itself
constexpr uint32_t kExtraShadowUnknown = 16u; // the shadow's switches are not read yet
constexpr uint32_t kExtraFieldOfView = 32u;   // H is scaled by the field of view
constexpr uint32_t kExtraRenderPose = 64u;    // a render pass set a camera pose or view
constexpr uint32_t kExtraPostfx = 128u;       // the post-effect projection is published
constexpr uint32_t kExtraGeometry = 256u;     // geometry correction records projections
constexpr uint32_t kExtraFgSource = 512u;     // frame-generation sources are noted

// All file-scope state of the GTE module.
struct GteModuleState {
  // Replay without side effects, and the projecting routine's return address
  // (general register 31 when the command was issued).
  int32_t replay_sandbox = 0;
  uint32_t replay_saved_caller_ra = 0;
  uint32_t caller_ra = 0;
  // Speculative precision sections and the geometry generation that the
  // geometry table's cells and the precise NCLIP signs belong to.
  uint32_t speculative_depth = 0;
  uint32_t speculative_timeline_invalidated = 0;
  uint32_t geom_generation = 1;

  // Geometry correction: the table (kScreenCells, allocated on first enable,
  // kept) and its counters.
  int32_t geom_enabled = 0;
  GeomCell *geom_cache = nullptr;
  uint32_t geom_lookups = 0, geom_hits = 0, geom_miss_unrec = 0, geom_miss_ambig = 0;
  // Checkpoint of the table: one bit per cell, the log of first changes.
  uint32_t gck_depth = 0;
  GeomCell *gck_cache = nullptr;
  uint8_t *gck_bits = nullptr;
  GeomLogEntry *gck_log = nullptr;
  uint32_t gck_n = 0, gck_cap = 0;
  int32_t gck_lossy = 0;
  uint32_t gck_generation = 0, gck_spec_depth = 0, gck_spec_invalidated = 0;

  // Render pose and view of a render pass.
  GTERenderPose render_pose = {};
  bool render_rotate = false;
  GTERenderView render_view = {};

  // Frame-generation source tables (exist only while on).
  FgCell *fgsrc = nullptr;
  FgEntry *fgsrc_ring = nullptr;
  uint32_t fgsrc_seq = 0;

  // Projection scaling. Equal numerator and denominator mean "no scaling".
  int32_t h_scale_num = 1, h_scale_den = 1;  // field of view, applied to H
  int32_t ws_xnum = 1, ws_xden = 1;          // widescreen horizontal ratio
  int32_t ws_suppress = 0;                   // far vertices keep 4:3
  int32_t ws_far_threshold = 900;            // SZ3 from which a vertex is far
  int32_t ws_dome_on = 0, ws_dome_num = 1, ws_dome_den = 1;
  uint32_t ws_dome_call_sites[kDomeSiteCap] = {};  // physical addresses
  int32_t ws_dome_call_sites_n = 0;
  bool fov_netplay_warned = false;
  // Non-zero while anything beyond the plain projection can apply to RTPS and
  // RTPT (kExtra* bits; refresh_projection_extras keeps it), so that the common
  // projection tests one word instead of each setting.
  uint32_t projection_extras = kExtraShadowUnknown;
  // Set with the shadow's detection; used only while projection_extras is 0.
  const PlainProjection *plain = nullptr;

  // Depth statistics of vertices tested against the far threshold.
  int32_t ws_sz_min = 0x7FFFFFFF, ws_sz_max = 0, ws_sz_n = 0, ws_sz_far = 0;

  // Dome probe: far projections counted per caller.
  int32_t dome_probe_on = 0, dome_probe_thr = 4000;
  DomeProbeSlot dome_probe[kDomeProbeSlots] = {};

  // NCLIP exact-sign records and statistics.
  int32_t nclip_exact_enabled = 1;
  NclipRecord nclip_last = {}, nclip_previous = {};
  uint64_t nclip_precise_hits = 0, nclip_fallbacks = 0, nclip_disagreements = 0;
  GTENclipSlot nclip_site[kNclipStatSlots] = {};
  GTENclipSlot nclip_func[kNclipStatSlots] = {};
  uint32_t nclip_site_dropped = 0, nclip_func_dropped = 0;

  ShadowHooks shadow;
  // Non-zero while NCLIP may change MAC0 (geometry correction, or a render
  // pass projecting on its own).
  bool nclip_overrides = false;
};

extern GteModuleState s_gte;
extern PostfxRecord s_postfx_projection;

// Recomputes projection_extras after any of the settings it sums up changes.
void refresh_projection_extras();

inline const ShadowHooks &shadow_hooks() {
  if (__builtin_expect(!s_gte.shadow.known, 0)) refresh_projection_extras();
  return s_gte.shadow;
}

// True while nothing outside the register file may change.
inline bool side_effects_blocked() { return s_gte.replay_sandbox != 0 || s_gte.speculative_depth != 0; }

// H scaled by the field-of-view ratio (unscaled while netplay runs).
uint32_t gte_h_scaled(uint32_t h);

// RTPS or RTPT outside the replay sandbox while projection_extras is set,
// directly on the COP2 words of the CPUState (s_gte.plain does the same for
// the plain case): tells the widescreen engine and the shadow, leaves all 64
// words canonical.
void gte_project_general(CPUState *cpu, uint32_t cmd);

// Advances the geometry generation; precise NCLIP signs and table cells of
// older ones die (a wrap clears the table).
void gte_generation_bump();

// Records a projected vertex in the geometry-correction table (SX, SY its
// integer screen position, xs, ys the 16.16 one).
void geometry_record(int32_t sx, int32_t sy, int32_t xs, int32_t ys);

// Publishes the post-effect projection when it changed.
void postfx_publish(int32_t h, int32_t ofx, int32_t ofy);

// Notes a projected vertex for frame generation.
void fg_source_note(uint32_t sxy, uint32_t source, const int16_t v[3], const CPUState *cpu);

// ---- Arithmetic ------------------------------------------------------------

constexpr int64_t kMac44Max = 0x7FFFFFFFFFFLL;
constexpr int64_t kMac44Min = -0x80000000000LL;

// Sets the MAC(row+1) overflow flag when v leaves the signed 44-bit range.
inline int64_t check44(uint32_t &flag, int row, int64_t v) {
  if (v > kMac44Max) flag |= 1u << (30 - row);
  else if (v < kMac44Min) flag |= 1u << (27 - row);
  return v;
}

// The 44-bit accumulator wraps: bit 43 is the sign.
inline int64_t wrap44(int64_t v) { return static_cast<int64_t>(static_cast<uint64_t>(v) << 20) >> 20; }

inline bool outside44(int64_t v) { return __builtin_expect(static_cast<uint64_t>(v - kMac44Min) >> 44 != 0, 0); }

// One addition into a MAC1-3 accumulator: flags and wraps when the sum leaves
// 44 bits. The common case is one add and one test.
inline int64_t add44(uint32_t &flag, int row, int64_t acc, int64_t term) {
  const int64_t v = acc + term;
  return outside44(v) ? wrap44(check44(flag, row, v)) : v;
}

// IR1-IR3 (i = 1..3) saturation with its flag (bits 24, 23, 22); the common
// case is one unsigned test. The whole shifted sum is compared, not the low
// 32 bits MACi keeps, so a negative sum saturates low whatever its low bits
// are. (RTPS and RTPT pass MAC1 and MAC2 themselves.)
inline int16_t sat_ir(uint32_t &flag, int i, int64_t shifted, bool lm) {
  const int64_t v = shifted;
  const int64_t lo = lm ? 0 : -0x8000;
  if (__builtin_expect(static_cast<uint64_t>(v - lo) <= static_cast<uint64_t>(0x7FFF - lo), 1))
    return static_cast<int16_t>(v);
  flag |= 1u << (25 - i);
  return static_cast<int16_t>(v < lo ? lo : 0x7FFF);
}

// The 5:5:5 colour IRGB and ORGB read back from IR1-IR3: IR / 0x80 within
// 0..31 (negative IR gives 0).
inline uint32_t pack_ir_colour(int16_t ir1, int16_t ir2, int16_t ir3) {
  auto c = [](int16_t ir) -> uint32_t {
    int32_t v = ir >> 7;
    v = v < 0 ? 0 : v;
    return static_cast<uint32_t>(v > 31 ? 31 : v);
  };
  return c(ir1) | (c(ir2) << 5) | (c(ir3) << 10);
}

// Leading bits equal to the sign bit (32 for 0 and for -1). y has a clear top
// bit, so v = (y << 1) | 1 has one leading zero fewer and is never 0; its
// leading zeros come from the exponent of v as a double (exact below 2^53),
// which is quicker on current x86 cores than their bit-scan instruction.
inline uint32_t count_leading_sign_bits(uint32_t x) {
  const uint32_t y = x ^ static_cast<uint32_t>(static_cast<int32_t>(x) >> 31);
  const double v = static_cast<double>(static_cast<int64_t>((y << 1) | 1u));
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return 1055u - static_cast<uint32_t>(bits >> 52);  // 32 - (biased exponent - 1023)
}

inline void finish_flag(GTEState *st) {
  if (st->flag & kFlagErrorMask) st->flag |= 0x80000000u;
}

}  // namespace Quorvalen::GTE
