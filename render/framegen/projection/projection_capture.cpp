// render/framegen/projection/projection_capture.cpp — projection capture,
// matching and replay through the GTE's projection hook.
//
// Index: records; activation; matching; the hook; the API.
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "render/framegen/motion/motion_set.h"
#include "render/framegen/projection/projection_capture_internal.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_render_pass.h"

namespace {

// Records the transform and vertices of each RTPS and RTPT command in a real frame, pairs the
// records with those of the frame before, and swaps in blended transforms when a render pass
// issues the same commands again. Capture begin and end bracket the real frame; replay begin and
// end bracket a pass and may be repeated for one capture. In between, psx_projection_command
// receives the commands and serves whichever history g_module.active names. Matching runs once, at
// the end of capture, so replay only looks up records and blends.
constexpr uint64_t kSeed = 0x14650FB0739D0383ull, kPrime = 0x100000001B3ull;
constexpr uint32_t kRtps = 0x01, kRtpt = 0x30;
constexpr uint32_t kSiteMask = 0x1FFFFFFFu;
constexpr uint32_t kMaxFrames = 8;
constexpr double kLargestTurn = 1.2;  // radians between two frames
constexpr uint32_t kPhaseOne = 65536;

using qv::framegen::projection::deactivate;
using qv::framegen::projection::g_module;

// ---- records ------------------------------------------------------------------------
bool is_rtpt(uint32_t command) { return (command & 0x3Fu) == kRtpt; }

// The transform is left out of the key on purpose: an object that moved has the same vertices and
// call site but another transform, and must still find its earlier record.
uint64_t record_key(const Projection &p) {
  uint64_t h = kSeed;
  auto mix = [&h](uint32_t v) { h = (h ^ v) * kPrime; };
  mix(p.site);
  mix(p.command);
  mix(p.vxy0);
  mix(p.vz0);
  if (is_rtpt(p.command)) {
    mix(p.vxy1);
    mix(p.vz1);
    mix(p.vxy2);
    mix(p.vz2);
  }
  return h;
}

// RT sits in control registers 0..4 as pairs of 16-bit elements (R33
// alone in 4), TR in 5..7.
void read_transform(const CPUState *cpu, int16_t r[9], int32_t t[3]) {
  const uint32_t *c = cpu->cop2_ctrl;
  // Even elements are the low half of a register and odd ones the high half: i = 3 reads c[1] >>
  // 16, i = 8 the low half of c[4].
  for (int i = 0; i < 9; ++i) r[i] = int16_t(c[i / 2] >> ((i & 1) * 16));
  for (int i = 0; i < 3; ++i) t[i] = int32_t(c[5 + i]);
}

void write_transform(CPUState *cpu, const int16_t r[9], const int32_t t[3]) {
  uint32_t *c = cpu->cop2_ctrl;
  // The uint16_t casts keep a negative low element from filling the upper half with ones: -1 and 1
  // pack to 0x0001FFFF.
  for (int i = 0; i < 4; ++i) c[i] = uint16_t(r[2 * i]) | uint32_t(uint16_t(r[2 * i + 1])) << 16;
  c[4] = uint32_t(int32_t(r[8]));
  for (int i = 0; i < 3; ++i) c[5 + i] = uint32_t(t[i]);
}

// Fields an RTPS command does not use stay zero, so same_input can compare them all without
// looking at the command.
Projection build(const CPUState *cpu, uint32_t command) {
  Projection p{};
  const uint32_t *d = cpu->cop2_data;
  // Register 31 holds the MIPS return address, which tells call sites apart. The mask drops the
  // segment bits, so 0x80012340 and 0x00012340 are one site.
  p.site = cpu->gpr[31] & kSiteMask;
  p.command = command;
  p.vxy0 = d[0];
  p.vz0 = d[1] & 0xFFFFu;
  if (is_rtpt(command)) {
    p.vxy1 = d[2];
    p.vz1 = d[3] & 0xFFFFu;
    p.vxy2 = d[4];
    p.vz2 = d[5] & 0xFFFFu;
  }
  read_transform(cpu, p.rotation, p.translation);
  p.key = record_key(p);
  return p;
}

// The full comparison is needed after a key hit, since different inputs can share a hash.
bool same_input(const Projection &a, const Projection &b) {
  return a.key == b.key && a.site == b.site && a.command == b.command && a.vxy0 == b.vxy0 && a.vz0 == b.vz0 &&
         a.vxy1 == b.vxy1 && a.vz1 == b.vz1 && a.vxy2 == b.vxy2 && a.vz2 == b.vz2;
}

bool same_transform(const int16_t ra[9], const int32_t ta[3], const int16_t rb[9], const int32_t tb[3]) {
  return std::memcmp(ra, rb, 9 * sizeof(int16_t)) == 0 && std::memcmp(ta, tb, 3 * sizeof(int32_t)) == 0;
}

MotionMatrix to_matrix(const int16_t r[9], const int32_t t[3]) {
  MotionMatrix m{};
  std::memcpy(m.m, r, sizeof m.m);
  std::memcpy(m.t, t, sizeof m.t);
  return m;
}

// ---- activation ---------------------------------------------------------------
void activate(ProjectionHistory *h) {
  g_module.active = h;
  g_psx_projection_command = psx_projection_command;
}

void index_current(ProjectionHistory *h) {
  h->index.clear();
  // Indices are added in capture order, which makes replay use repeated identical commands in the
  // order they were recorded.
  for (uint32_t i = 0; i < h->current.size(); ++i) h->index[h->current[i].key].push_back(i);
}

// ---- matching ------------------------------------------------------------------------
double distance(const Projection &a, const Projection &b) {
  double d = 0;
  for (int i = 0; i < 3; ++i) d += std::pow(double(a.translation[i]) - b.translation[i], 2);
  for (int i = 0; i < 9; ++i) d += std::pow((double(a.rotation[i]) - b.rotation[i]) / 16, 2);
  return d;
}

// Pairs each current record with the nearest unused previous record of the
// same input, and decides whether replay may blend it.
void match(ProjectionHistory *h, uint32_t frames, int32_t max_step) {
  std::unordered_map<uint64_t, std::vector<uint32_t>> prev_index;
  for (uint32_t i = 0; i < h->previous.size(); ++i) prev_index[h->previous[i].key].push_back(i);
  std::vector<uint8_t> taken(h->previous.size(), 0);
  const double step = double(frames) * max_step;
  for (Projection &p : h->current) {
    long best = -1;
    // The search is greedy in capture order, and the strict comparison keeps the earlier record on
    // a tie.
    double best_d = 0;
    if (auto it = prev_index.find(p.key); it != prev_index.end())
      for (uint32_t j : it->second)
        if (!taken[j] && same_input(h->previous[j], p) && (best < 0 || distance(h->previous[j], p) < best_d)) {
          best = long(j);
          best_d = distance(h->previous[j], p);
        }
    if (best < 0) {
      ++h->counters.unmatched;
      continue;
    }
    // Taken even if the pair is refused below, so no later record can claim this one.
    taken[size_t(best)] = 1;
    const Projection &q = h->previous[size_t(best)];
    std::memcpy(p.previous_rotation, q.rotation, sizeof p.previous_rotation);
    std::memcpy(p.previous_translation, q.translation, sizeof p.previous_translation);
    bool near = true;
    // Tested on each axis separately: with 2 frames and a max_step of 500, x, y and z may each
    // change by up to 1000.
    for (int i = 0; i < 3; ++i) near = near && std::fabs(double(p.translation[i]) - q.translation[i]) <= step;
    const MotionMatrix a = to_matrix(q.rotation, q.translation), b = to_matrix(p.rotation, p.translation);
    MotionMatrix trial{};
    // The halfway blend is only a trial of whether the rotations can be blended within
    // kLargestTurn; its result is dropped.
    if (near && psx_motion_blend_matrix(&a, &b, 0.5, kLargestTurn, &trial)) {
      p.matched = 1;
      ++h->counters.matched;
      if (!same_transform(p.rotation, p.translation, q.rotation, q.translation)) ++h->counters.moving;
    } else {
      ++h->counters.rejected;
    }
  }
}

// ---- the hook --------------------------------------------------------------------------
// Replay: the first unused captured record of the same input and the same
// transform in force, blended from its previous transform.
int replay(ProjectionHistory *h, CPUState *cpu, const Projection &p) {
  const auto it = h->index.find(p.key);
  if (it == h->index.end()) return 0;
  for (uint32_t i : it->second) {
    const Projection &c = h->current[i];
    if (h->used[i] || !same_input(c, p) || !same_transform(c.rotation, c.translation, p.rotation, p.translation))
      continue;
    // Marked before the checks that follow, so an unmatched or motionless record is used up too
    // and the next identical command moves on to the next record.
    h->used[i] = 1;
    if (!c.matched || same_transform(c.previous_rotation, c.previous_translation, c.rotation, c.translation)) return 0;
    const MotionMatrix a = to_matrix(c.previous_rotation, c.previous_translation);
    const MotionMatrix b = to_matrix(c.rotation, c.translation);
    MotionMatrix m{};
    psx_motion_blend_matrix(&a, &b, h->blend, kLargestTurn, &m);
    write_transform(cpu, m.m, m.t);
    ++h->counters.replay_hits;
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" {

void psx_projection_capture_begin(ProjectionHistory *h) {
  if (!h || g_psx_render_pass_active) return;
  // The last capture becomes the previous one, and the older buffer is emptied for reuse.
  h->current.swap(h->previous);
  h->current.clear();
  h->capturing = 1;
  h->replaying = 0;
  h->counters = ProjectionStats{};
  activate(h);
}

void psx_projection_capture_end(ProjectionHistory *h, uint32_t frames, int32_t max_step) {
  if (!h) return;
  h->capturing = 0;
  if (g_module.active == h) deactivate();
  h->counters.records = uint32_t(h->current.size());
  h->index.clear();
  const bool overflowed = h->counters.overflow != 0;
  // valid still describes the previous capture here and is updated only after matching. An
  // overflowed capture is incomplete, so it is neither matched now nor offered to the next frame.
  if (!h->valid || frames < 1 || frames > kMaxFrames || overflowed)
    h->counters.unmatched += h->counters.records;
  else
    match(h, frames, max_step);
  h->valid = !overflowed && !h->current.empty();
  index_current(h);
}

void psx_projection_replay_begin(ProjectionHistory *h, uint32_t phase_q16) {
  if (!h || !g_psx_render_pass_active) return;
  h->replaying = 1;
  h->capturing = 0;
  // Every pass starts with all records unused, so one capture can be replayed at several phases.
  h->used.assign(h->current.size(), 0);
  h->counters.replay_hits = 0;
  // The phase is clamped to one: 32768 gives 0.5, and 70000 gives 1.0.
  h->blend = double(phase_q16 < kPhaseOne ? phase_q16 : kPhaseOne) / kPhaseOne;
  activate(h);
}

void psx_projection_replay_end(ProjectionHistory *h) {
  if (!h) return;
  h->replaying = 0;
  if (g_module.active == h) deactivate();
}

// Returns 1 only when replay has replaced the transform in the control registers; on 0 they are as
// the guest left them.
int psx_projection_command(CPUState *cpu, uint32_t command, bool) {
  ProjectionHistory *h = g_module.active;
  const uint32_t op = command & 0x3Fu;
  if (!h || !cpu || (op != kRtps && op != kRtpt)) return 0;
  const bool in_pass = g_psx_render_pass_active != 0;
  // A replay still switched on outside a render pass is ended here, so that the guest's real
  // commands are not altered.
  if (h->replaying && !in_pass) {
    h->replaying = 0;
    deactivate();
    return 0;
  }
  const Projection p = build(cpu, command);
  if (h->capturing && !in_pass) {
    // Past capacity the commands are only counted, and that count makes psx_projection_capture_end
    // discard the frame for matching.
    if (h->current.size() < h->capacity) h->current.push_back(p);
    else ++h->counters.overflow;
    return 0;
  }
  if (!h->replaying || !in_pass) return 0;
  return replay(h, cpu, p);
}

}  // extern "C"
