// input/pad/mod_pad_transform.cpp — a mod's rewrite of the final pad sample each
// frame: registration, validation of every output, release on removal.
#include "input/pad/mod_pad_transform.h"

#include <cstdio>

#include "input/mod_input_api.h"

namespace {

constexpr uint32_t kRecordSize = 24;
constexpr uint32_t kOutputSize = sizeof(PSXModPadOutput);
constexpr uint32_t kReportEvery = 600;

static_assert(sizeof(PSXModPadTransform) == kRecordSize, "the mod API's transform record is 24 bytes");
static_assert(sizeof(PSXModPadFrame) == 44 && sizeof(PSXModPadOutput) == 40, "pad frame 44 bytes, output 40");

// The record is a copy of the mod's own, valid while active is true. Removal clears it and leaves
// release set, so the game sees the buttons let go once.
struct TransformState {
  PSXModPadTransform xf{};
  bool active = false;
  bool release = false;  // one neutral output is owed
  uint32_t bad_count = 0;
};
TransformState s;

PSXModPadOutput neutral(uint32_t type) { return {kOutputSize, 0xFFFF, type, 0x80, 0x80, 0x80, 0x80, 0, 0, 0}; }

// The range test comes first because it also bounds the shift. With a mask of 5 (binary 0101),
// types 0 and 2 pass while 1 and 3 fail.
bool allowed(uint32_t type) { return type <= 3 && (s.xf.allowed_types >> type & 1u); }

// Checked before the values are narrowed to the pad's 16 and 8 bits, where a value too large would
// wrap into a different input.
bool valid(const PSXModPadOutput &o) {
  return o.struct_size == kOutputSize && o.buttons <= 0xFFFF && allowed(o.type) && o.lx <= 255 && o.ly <= 255 &&
         o.rx <= 255 && o.ry <= 255 && o.negcon_i <= 255 && o.negcon_ii <= 255 && o.negcon_l <= 255;
}

// A debt is created only by an active transform, and a second call does not cancel one still owed.
void clear() {
  if (s.active) s.release = true;
  s.active = false;
  s.xf = PSXModPadTransform{};
}

}  // namespace

extern "C" {

int psx_mod_set_pad_transform(int player, const PSXModPadTransform *t) {
  if (player != 0) return 0;
  if (!t) {
    clear();
    return 1;
  }
  // The initial type must be in the mask as well: a mask of 2 accepts initial type 1 (2 >> 1 is 1)
  // and refuses 0.
  const bool ok = t->struct_size == kRecordSize && t->callback && t->allowed_types >= 1 && t->allowed_types <= 15 &&
                  t->initial_type <= 3 && (t->allowed_types >> t->initial_type & 1u);
  if (!ok) {
    std::fprintf(stderr,
                 "quorvalen: mod pad transform (player %u) rejected: struct_size %u (expected %u), callback %s, "
                 "allowed_types 0x%x, initial_type %u\n",
                 0u, t->struct_size, kRecordSize, t->callback ? "set" : "NULL", t->allowed_types, t->initial_type);
    // A refused record changes nothing, so a transform installed earlier keeps running.
    return 0;
  }
  // The record is copied, so the mod's struct need not outlive the call. Installing also drops a
  // release still owed, since the new transform now supplies the output.
  s.xf = *t;
  s.active = true;
  s.release = false;
  s.bad_count = 0;
  return 1;
}

void mod_pad_transform_reset(void) {
  clear();
  s.bad_count = 0;
}

int mod_pad_transform_initial_type(int player) {
  return s.active && player == 0 ? static_cast<int>(s.xf.initial_type) : -1;
}

int mod_pad_transform_run(int player, const PSXModPadFrame *frame, const PSXModPadOutput *proposed,
                          PSXModPadOutput *out) {
  if (player != 0 || !frame || !out) return 0;
  // After a removal one neutral output is delivered in the frame's own type; from then on 0 tells
  // the caller to keep its sample.
  if (!s.active) {
    if (!s.release) return 0;
    s.release = false;
    *out = neutral(frame->type);
    return 1;
  }
  PSXModPadOutput work = proposed ? *proposed
                                  : PSXModPadOutput{kOutputSize, frame->buttons, frame->type, frame->axes[0],
                                                    frame->axes[1], frame->axes[2], frame->axes[3], 0, 0, 0};
  // The callback edits work in place and may have changed it before returning 0, so declining must
  // restore this copy.
  const PSXModPadOutput unchanged = work;
  if (!s.xf.callback(frame, &work)) {
    *out = unchanged;
    return 1;
  }
  if (valid(work)) {
    *out = work;
    return 1;
  }
  *out = neutral(frame->type);
  // Only failures 1, 601, 1201 and so on since the last install or reset are printed, while every
  // invalid output is replaced by neutral.
  if (s.bad_count % kReportEvery == 0)
    std::fprintf(stderr,
                 "quorvalen: mod pad transform (player %u) returned an invalid frame (struct_size %u, type %u, "
                 "buttons 0x%x); delivering neutral (%u so far)\n",
                 0u, work.struct_size, work.type, work.buttons, s.bad_count + 1);
  ++s.bad_count;
  return 1;
}

}  // extern "C"
