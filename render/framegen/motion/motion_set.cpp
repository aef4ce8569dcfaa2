// render/framegen/motion/motion_set.cpp — motion sets: two frames of snapshots,
// their pairing and plausibility checks, and the blends written back.
//
// Index: guest memory; snapshots by kind; rows and sorting; pairing
// checks; blends; the mod API.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mods/runtime/psx_mod_api.h"
#include "render/framegen/motion/motion_set.h"

// Keeps two frames of guest-memory snapshots in a pair of rows that swap roles, and blends
// matching entries from one to the other. The calls run in order: psx_motion_begin flips the rows,
// psx_motion_track appends snapshots, psx_motion_prepare sorts and pairs them, then
// psx_motion_apply or psx_motion_blend_at uses the pairs. Pairs are indices into the two rows, so
// they hold only until the next begin, invalidate or prepare, which reset them. Guest memory is
// reached through s_memory alone, a table shared by every set.
struct MotionRow {
  MotionEntry *entries;
  uint32_t count, frame, open, sorted;
};

struct MotionPair {
  uint32_t previous, current;
};

// Owns both rows and the pair array, each allocated once with room for capacity elements. A
// current entry yields at most one pair, so pairs cannot outgrow its array. rows[current] is the
// frame being tracked and rows[current ^ 1] the one before it.
struct MotionSet {
  uint32_t capacity;
  MotionRow rows[2];
  uint32_t current;
  uint32_t previous_valid;
  MotionPair *pairs;
  uint32_t pair_count;
  uint32_t frame_distance;
};

namespace {

// ---- guest memory -------------------------------------------------------------
const MotionGuestMemory kModApi = {psx_mod_read_half, psx_mod_read_word, psx_mod_write_half, psx_mod_write_word};
MotionGuestMemory s_memory = kModApi;  // emulation thread

constexpr uint32_t kTranslationOffset = 20;  // bytes from the rotation
constexpr uint32_t kMaxFrameDistance = 8;

// The accessor returns 32 bits; the casts keep the low 16 and sign-extend them, so 0xFFFF reads as
// -1.
int32_t half(uint32_t address) { return int16_t(uint16_t(s_memory.read_half(address))); }
int32_t word(uint32_t address) { return int32_t(s_memory.read_word(address)); }

// ---- snapshots by kind -------------------------------------------------------------
bool has_rotation(uint32_t kind) { return kind == MOTION_MATRIX || kind == MOTION_TRANSLATION || kind == MOTION_ROTATION; }

void read_entry(MotionEntry &e) {
  const uint32_t a = e.address;
  switch (e.kind) {
    case MOTION_MATRIX:
    case MOTION_TRANSLATION:
    case MOTION_ROTATION:
      for (uint32_t i = 0; i < 9; ++i) e.data[i] = half(a + 2 * i);
      // MOTION_TRANSLATION reads the rotation as well, so that psx_motion_blend_at can hand out a
      // whole matrix. For MOTION_ROTATION data[9..11] stay zero.
      if (e.kind != MOTION_ROTATION)
        for (uint32_t i = 0; i < 3; ++i) e.data[9 + i] = word(a + kTranslationOffset + 4 * i);
      break;
    case MOTION_WORDS:
      for (uint32_t i = 0; i < 3; ++i) e.data[i] = word(a + 4 * i);
      break;
    case MOTION_HALVES:
    case MOTION_ANGLES:
      for (uint32_t i = 0; i < 3; ++i) e.data[i] = half(a + 2 * i);
      break;
    default:
      e.data[0] = word(a);
  }
}

// Mirror of read_entry, except that MOTION_TRANSLATION writes the three translation words only and
// leaves the rotation in guest memory untouched.
void write_entry(uint32_t kind, uint32_t a, const int32_t *v) {
  switch (kind) {
    case MOTION_MATRIX:
    case MOTION_ROTATION:
      for (uint32_t i = 0; i < 9; ++i) s_memory.write_half(a + 2 * i, uint32_t(v[i]) & 0xFFFFu);
      // Must stop here for MOTION_ROTATION: nothing past its nine elements belongs to it, and
      // blend_entry leaves v[9..11] unset for this kind.
      if (kind == MOTION_ROTATION) break;
      [[fallthrough]];
    case MOTION_TRANSLATION:
      for (uint32_t i = 0; i < 3; ++i) s_memory.write_word(a + kTranslationOffset + 4 * i, uint32_t(v[9 + i]));
      break;
    case MOTION_WORDS:
      for (uint32_t i = 0; i < 3; ++i) s_memory.write_word(a + 4 * i, uint32_t(v[i]));
      break;
    case MOTION_HALVES:
      for (uint32_t i = 0; i < 3; ++i) s_memory.write_half(a + 2 * i, uint32_t(v[i]) & 0xFFFFu);
      break;
    case MOTION_ANGLES:
      // Angles are cut to 12 bits because a blend across the wrap can leave the range: 4098 is
      // stored as 2.
      for (uint32_t i = 0; i < 3; ++i) s_memory.write_half(a + 2 * i, uint32_t(v[i]) & 0xFFFu);
      break;
    default:
      s_memory.write_word(a, uint32_t(v[0]));
  }
}

uint32_t components(uint32_t kind) {
  if (kind == MOTION_WORD) return 1;
  return kind == MOTION_MATRIX || kind == MOTION_TRANSLATION || kind == MOTION_ROTATION ? 12 : 3;
}

// ---- rows and sorting ------------------------------------------------------------------
bool by_key(const MotionEntry &a, const MotionEntry &b) {
  if (a.address != b.address) return a.address < b.address;
  if (a.kind != b.kind) return a.kind < b.kind;
  return a.sequence < b.sequence;
}

bool same_key(const MotionEntry &a, const MotionEntry &b) { return a.address == b.address && a.kind == b.kind; }

// Sorted by (address, kind, sequence), each run of one address and kind
// collapsed into its last registration: the latest write wins.
void sort_row(MotionRow &row) {
  // The flag lets psx_motion_prepare and walk_pairs call this on a row that is already in order at
  // no cost; psx_motion_track clears it.
  if (row.sorted) return;
  std::sort(row.entries, row.entries + row.count, by_key);
  uint32_t out = 0;
  for (uint32_t i = 0; i < row.count; ++i) {
    if (out > 0 && same_key(row.entries[out - 1], row.entries[i])) row.entries[out - 1] = row.entries[i];
    else row.entries[out++] = row.entries[i];
  }
  row.count = out;
  row.sorted = 1;
}

// ---- pairing checks ----------------------------------------------------------------
int32_t wrap12(int32_t d) { return int32_t(((d + 2047) % 4096 + 4096) % 4096) - 2047; }

double moved(const int32_t *a, const int32_t *b, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += double(b[i] - a[i]) * double(b[i] - a[i]);
  return std::sqrt(s);
}

bool rotation_plausible(const int32_t *a, const int32_t *b, double max_angle) {
  const double angle = qv::framegen::motion::rotation_angle(a, b);
  // A negative angle means that the matrices are not both orthonormal, and the element test below
  // decides instead. With the default limit of pi, a change of handedness, reported as 2 pi, is
  // refused.
  if (angle >= 0 && !std::isnan(angle)) return angle <= (max_angle > 0 ? max_angle : M_PI);
  // Without a usable angle, an element may change by at most 4096, which is 1.0 in 4.12.
  for (int i = 0; i < 9; ++i)
    if (std::abs(b[i] - a[i]) > 4096) return false;
  return true;
}

// p and c must share a kind, as walk_pairs ensures, since only c.kind picks the test. limit covers
// the whole gap between the frames, while max_angle is used as given.
bool plausible(const MotionEntry &p, const MotionEntry &c, double limit, double max_angle) {
  switch (c.kind) {
    case MOTION_MATRIX:
      return moved(p.data + 9, c.data + 9, 3) <= limit && rotation_plausible(p.data, c.data, max_angle);
    case MOTION_ROTATION:
      return rotation_plausible(p.data, c.data, max_angle);
    case MOTION_TRANSLATION:
      return moved(p.data + 9, c.data + 9, 3) <= limit;
    case MOTION_WORDS:
    case MOTION_HALVES:
      return moved(p.data, c.data, 3) <= limit;
    case MOTION_ANGLES:
      // wrap12 never exceeds half a turn, so without a limit there is nothing to refuse. With one,
      // radians become angle units below: pi / 2 allows 1024.
      if (max_angle <= 0) return true;
      for (int i = 0; i < 3; ++i)
        if (std::abs(wrap12(c.data[i] - p.data[i])) > max_angle * 4096 / (2 * M_PI)) return false;
      return true;
    default:
      return std::fabs(double(c.data[0]) - double(p.data[0])) <= limit;
  }
}

// ---- blends ----------------------------------------------------------------------
int32_t lerp(int32_t a, int32_t b, double t) { return int32_t(std::round((double(b) - a) * t + a)); }

void blend_entry(const MotionEntry &a, const MotionEntry &b, double t, int32_t *out) {
  switch (b.kind) {
    case MOTION_MATRIX:
    case MOTION_ROTATION:
      // The limit is a full turn because psx_motion_prepare has already applied the caller's. If
      // the blend fails, out still receives b's rotation.
      qv::framegen::motion::rotation_blend(a.data, b.data, t, 2 * M_PI, out);
      if (b.kind == MOTION_ROTATION) return;
      for (int i = 9; i < 12; ++i) out[i] = lerp(a.data[i], b.data[i], t);
      return;
    case MOTION_TRANSLATION:
      // The rotation is not blended, but it is passed on for to_caller, which returns a full
      // matrix for this kind.
      std::copy(b.data, b.data + 9, out);
      for (int i = 9; i < 12; ++i) out[i] = lerp(a.data[i], b.data[i], t);
      return;
    case MOTION_ANGLES:
      // Goes the short way round: from 4000 to 100 the step is 196, so t = 0.5 gives 4098. The
      // value is not wrapped here; write_entry masks it.
      for (int i = 0; i < 3; ++i) out[i] = int32_t(std::round(wrap12(b.data[i] - a.data[i]) * t + a.data[i]));
      return;
    default:
      for (uint32_t i = 0; i < components(b.kind); ++i) out[i] = lerp(a.data[i], b.data[i], t);
  }
}

MotionRow &current_row(MotionSet *set) { return set->rows[set->current]; }

// The current row's entry for (address, kind), or -1.
long find_entry(const MotionRow &row, uint32_t kind, uint32_t address) {
  // An unsorted row may hold several entries of one key, so the scan runs backwards to meet the
  // latest registration first.
  if (!row.sorted) {
    for (uint32_t i = row.count; i-- > 0;)
      if (row.entries[i].address == address && row.entries[i].kind == kind) return long(i);
    return -1;
  }
  MotionEntry key{};
  key.address = address;
  key.kind = uint8_t(kind);
  const MotionEntry *begin = row.entries, *end = row.entries + row.count;
  // Leaves out the sequence: a sorted row has one entry per key, and the search key carries no
  // real sequence.
  const MotionEntry *it = std::lower_bound(begin, end, key, [](const MotionEntry &a, const MotionEntry &b) {
    return a.address != b.address ? a.address < b.address : a.kind < b.kind;
  });
  return it != end && it->address == address && it->kind == kind ? long(it - row.entries) : -1;
}

void to_caller(uint32_t kind, const int32_t *v, void *out) {
  if (!has_rotation(kind)) {
    std::memcpy(out, v, components(kind) * sizeof(int32_t));
    return;
  }
  // Zeroed first, so the padding, and the translation of a MOTION_ROTATION entry, reach the caller
  // as 0.
  MotionMatrix m{};
  for (int i = 0; i < 9; ++i) m.m[i] = int16_t(v[i]);
  if (kind != MOTION_ROTATION)
    for (int i = 0; i < 3; ++i) m.t[i] = v[9 + i];
  std::memcpy(out, &m, sizeof m);
}

uint32_t walk_pairs(MotionSet *set, const double *limits, MotionPrepareStats &st);

}  // namespace

extern "C" {

// Copies the table, so the caller's struct need not outlive the call. All four functions must be
// set, as they are called without a check.
void psx_motion_set_guest_memory(const MotionGuestMemory *memory) { s_memory = memory ? *memory : kModApi; }

MotionSet *psx_motion_set_create(uint32_t capacity) {
  if (capacity == 0) return nullptr;
  MotionSet *set = static_cast<MotionSet *>(std::calloc(1, sizeof(MotionSet)));
  if (!set) return nullptr;
  set->capacity = capacity;
  set->rows[0].entries = static_cast<MotionEntry *>(std::calloc(capacity, sizeof(MotionEntry)));
  set->rows[1].entries = static_cast<MotionEntry *>(std::calloc(capacity, sizeof(MotionEntry)));
  set->pairs = static_cast<MotionPair *>(std::calloc(capacity, sizeof(MotionPair)));
  // The set came zeroed from calloc, so an array that failed is null and psx_motion_set_destroy
  // can free whatever was obtained.
  if (!set->rows[0].entries || !set->rows[1].entries || !set->pairs) {
    psx_motion_set_destroy(set);
    return nullptr;
  }
  return set;
}

void psx_motion_set_destroy(MotionSet *set) {
  if (!set) return;
  std::free(set->rows[0].entries);
  std::free(set->rows[1].entries);
  std::free(set->pairs);
  std::free(set);
}

void psx_motion_invalidate(MotionSet *set) {
  if (!set) return;
  // Closing the rows makes psx_motion_track return 0 until the next psx_motion_begin, and that
  // begin finds no valid previous frame.
  for (MotionRow &row : set->rows) row.count = row.open = 0;
  set->previous_valid = set->pair_count = set->frame_distance = 0;
}

void psx_motion_begin(MotionSet *set, uint32_t frame) {
  if (!set) return;
  const uint32_t was = set->current;
  set->current = was ^ 1u;
  // The outgoing row counts as a previous frame only if it was opened. On a new set or after an
  // invalidate it was not, so the first frame gets no pairs.
  set->previous_valid = set->rows[was].open;
  MotionRow &row = set->rows[set->current];
  row.count = 0;
  row.frame = frame;
  row.open = 1;
  row.sorted = 0;
  set->pair_count = set->frame_distance = 0;
}

int psx_motion_track(MotionSet *set, uint32_t kind, uint32_t address, uint32_t tag) {
  if (!set || kind < MOTION_MATRIX || kind > MOTION_ROTATION) return 0;
  MotionRow &row = current_row(set);
  if (!row.open || row.count >= set->capacity) return 0;
  MotionEntry &e = row.entries[row.count];
  e = MotionEntry{};
  e.address = address;
  e.tag = tag;
  // The position in the row serves as the registration order that by_key uses to separate repeated
  // keys.
  e.sequence = row.count;
  e.kind = uint8_t(kind);
  read_entry(e);
  ++row.count;
  row.sorted = 0;
  return 1;
}

uint32_t psx_motion_prepare(MotionSet *set, const double *limits, MotionPrepareStats *stats) {
  MotionPrepareStats st{};
  if (set && current_row(set).open) {
    MotionRow &cur = current_row(set);
    sort_row(cur);
    // Starts the pairs afresh, so a second call for the same frame rebuilds the list rather than
    // adding to it.
    set->pair_count = set->frame_distance = 0;
    const MotionRow &prev = set->rows[set->current ^ 1u];
    // Unsigned, so a frame number that went backwards fails the range test: 7 - 10 wraps to
    // 4294967293. A repeated number gives 0 and fails too.
    const uint32_t distance = cur.frame - prev.frame;
    st.entries = cur.count;
    if (set->previous_valid && prev.open && distance >= 1 && distance <= kMaxFrameDistance) {
      set->frame_distance = distance;
      walk_pairs(set, limits, st);
    } else {
      st.without_counterpart = cur.count;
    }
  }
  if (stats) *stats = st;
  return st.pairs;
}

// Entries without a pair are not written, so guest memory keeps its own values there. Before
// psx_motion_prepare there are no pairs and nothing happens.
void psx_motion_apply(MotionSet *set, double t) {
  if (!set) return;
  const MotionRow &cur = current_row(set), &prev = set->rows[set->current ^ 1u];
  for (uint32_t i = 0; i < set->pair_count; ++i) {
    const MotionEntry &b = cur.entries[set->pairs[i].current];
    int32_t v[12];
    blend_entry(prev.entries[set->pairs[i].previous], b, t, v);
    write_entry(b.kind, b.address, v);
  }
}

int psx_motion_blend_at(MotionSet *set, uint32_t kind, uint32_t address, double t, void *out) {
  if (!set || !out || !current_row(set).open) return -1;
  const MotionRow &cur = current_row(set);
  const long index = find_entry(cur, kind, address);
  if (index < 0) return -1;
  const MotionPair *begin = set->pairs, *end = set->pairs + set->pair_count;
  // The binary search relies on walk_pairs having added the pairs in rising order of current.
  const MotionPair *p = std::lower_bound(begin, end, uint32_t(index),
                                         [](const MotionPair &a, uint32_t i) { return a.current < i; });
  const MotionEntry &b = cur.entries[index];
  if (p == end || p->current != uint32_t(index)) {
    to_caller(kind, b.data, out);
    return 0;
  }
  int32_t v[12];
  blend_entry(set->rows[set->current ^ 1u].entries[p->previous], b, t, v);
  to_caller(kind, v, out);
  return 1;
}

int psx_motion_blend_matrix(const MotionMatrix *from, const MotionMatrix *to, double t, double max_angle,
                            MotionMatrix *out) {
  if (!from || !to || !out) return 0;
  int32_t a[9], b[9], r[9];
  for (int i = 0; i < 9; ++i) a[i] = from->m[i], b[i] = to->m[i];
  MotionMatrix m{};
  const bool ok = qv::framegen::motion::rotation_blend(a, b, t, max_angle, r);
  for (int i = 0; i < 9; ++i) m.m[i] = int16_t(r[i]);
  // When the rotation cannot be blended the translation comes from to as well, so the result is
  // never half blended.
  for (int i = 0; i < 3; ++i) m.t[i] = ok ? lerp(from->t[i], to->t[i], t) : to->t[i];
  *out = m;
  return ok ? 1 : 0;
}

void psx_motion_read_matrix(uint32_t address, MotionMatrix *out) {
  if (!out) return;
  MotionEntry e{};
  e.address = address;
  e.kind = MOTION_MATRIX;
  read_entry(e);
  to_caller(MOTION_MATRIX, e.data, out);
}

void psx_motion_write_matrix(uint32_t address, const MotionMatrix *matrix, int with_rotation) {
  if (!matrix) return;
  int32_t v[12];
  for (int i = 0; i < 9; ++i) v[i] = matrix->m[i];
  for (int i = 0; i < 3; ++i) v[9 + i] = matrix->t[i];
  write_entry(with_rotation ? MOTION_MATRIX : MOTION_TRANSLATION, address, v);
}

uint32_t psx_motion_identity(uint32_t a, uint32_t b, uint32_t c) {
  // The bytes go in one after another, so the order of a, b and c matters; the product wraps at 32
  // bits by design of the hash.
  uint32_t h = 0x811C9DC5u;
  for (uint32_t v : {a, b, c})
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 16777619u;
  return h;
}

}  // extern "C"

namespace {

// Both rows in (address, kind) order; entries of one key and tag are
// checked, the others have no counterpart.
uint32_t walk_pairs(MotionSet *set, const double *limits, MotionPrepareStats &st) {
  MotionRow &cur = current_row(set), &prev = set->rows[set->current ^ 1u];
  sort_row(prev);
  st.frame_distance = set->frame_distance;
  const double per_frame = limits ? limits[0] : 0;
  // The allowance grows with the gap: 100 per frame over 3 frames permits 300. HUGE_VAL lets every
  // distance pass.
  const double limit = per_frame > 0 ? set->frame_distance * per_frame : HUGE_VAL;
  const double max_angle = limits ? limits[1] : 0;
  // Merge walk: j only moves forward, because both rows are sorted and hold each key once. The
  // same_key test in the loop is needed because by_key would otherwise order equal keys by
  // sequence and step over the counterpart.
  uint32_t j = 0;
  for (uint32_t i = 0; i < cur.count; ++i) {
    const MotionEntry &c = cur.entries[i];
    while (j < prev.count && by_key(prev.entries[j], c) && !same_key(prev.entries[j], c)) ++j;
    if (j >= prev.count || !same_key(prev.entries[j], c) || prev.entries[j].tag != c.tag) {
      ++st.without_counterpart;
      continue;
    }
    if (!plausible(prev.entries[j], c, limit, max_angle)) {
      ++st.rejected;
      continue;
    }
    set->pairs[set->pair_count++] = {j, i};
  }
  st.pairs = set->pair_count;
  return st.pairs;
}

}  // namespace
