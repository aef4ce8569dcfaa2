// gte/gte_pose.cpp — the render pose and view a render pass hands the GTE,
// the post-effect projection record the renderer's present path reads on
// its own thread, and the diagnostic rings this system does not record.
#include <cstdarg>

#include "gte/gte_internal.h"

namespace Quorvalen::GTE {

// Holds the pose, view and post-effect projection that callers set, and hands them back on
// request. The pose and view setters write the shared s_gte state and then refresh the projection
// extras. The projection triple crosses threads without a lock: the enable call changes the
// control word, the publisher stores values tagged with it, and the reader accepts only values
// whose tag matches the current word.
PostfxRecord s_postfx_projection;

// The writer brackets its stores with two increments of seq; a reader that
// sees the same even seq before and after, and the same control word, read
// one consistent triple.
void postfx_publish(int32_t h, int32_t ofx, int32_t ofy) {
  PostfxRecord &r = s_postfx_projection;
  // One writer at a time: the last_ fields are plain, and a second writer's increment would make
  // seq even in the middle of a store.
  const uint32_t control = r.control.load(std::memory_order_acquire);
  if (!(control & 1u)) return;
  // Control is part of the comparison, so re-enabling publishes again even when h, ofx and ofy are
  // unchanged.
  if (control == r.last_control && h == r.last_h && ofx == r.last_ofx && ofy == r.last_ofy) return;
  r.seq.fetch_add(1, std::memory_order_acq_rel);
  r.h.exchange(h, std::memory_order_acq_rel);
  r.ofx.exchange(ofx, std::memory_order_acq_rel);
  r.ofy.exchange(ofy, std::memory_order_acq_rel);
  r.control_copy.exchange(control, std::memory_order_acq_rel);
  r.seq.fetch_add(1, std::memory_order_acq_rel);
  r.last_control = control;
  r.last_h = h;
  r.last_ofx = ofx;
  r.last_ofy = ofy;
}

}  // namespace Quorvalen::GTE

using namespace Quorvalen::GTE;

extern "C" {

void gte_render_pose_set(const GTERenderPose *pose) {
  if (!pose) return;
  GteModuleState &g = s_gte;
  g.render_pose = *pose;
  bool identity = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (pose->rot[i][j] != (i == j ? 4096 : 0)) identity = false;
  // 4096 is 1.0 in the GTE's 4.12 fixed point. An identity rotation or a zero size leaves rotation
  // off, though the pose is still stored.
  g.render_rotate = pose->size != 0 && !identity;
  g.render_view = {pose->view[0], pose->view[1], pose->view[2]};
  refresh_projection_extras();
}

void gte_render_pose_get(GTERenderPose *out) {
  if (out) *out = s_gte.render_pose;
}

void gte_render_view_set(const GTERenderView *view) {
  if (!view) return;
  GteModuleState &g = s_gte;
  // The view lives in both render_pose and render_view; updating both keeps the two getters in
  // agreement. Rotation is untouched.
  g.render_pose.view[0] = view->x;
  g.render_pose.view[1] = view->y;
  g.render_pose.view[2] = view->z;
  g.render_view = *view;
  refresh_projection_extras();
}

void gte_render_view_get(GTERenderView *out) {
  if (out) *out = s_gte.render_view;
}

void gte_postfx_projection_enable(int on) {
  PostfxRecord &r = s_postfx_projection;
  const uint32_t bit = on ? 1u : 0u;
  const uint32_t control = r.control.load(std::memory_order_acquire);
  if ((control & 1u) == bit) return;
  // Bit 0 is the switch and the upper bits count changes: 0 enables to 3, disables to 4, enables
  // to 7. Values tagged 3 are therefore rejected under 7 until a new publish.
  r.control.exchange(((control + 2u) & ~1u) | bit, std::memory_order_acq_rel);
  refresh_projection_extras();
}

int gte_postfx_projection_read(GTEPostfxProjection *out) {
  const PostfxRecord &r = s_postfx_projection;
  if (!out) return 0;
  const uint32_t control = r.control.load(std::memory_order_acquire);
  if (!(control & 1u)) return 0;
  // Gives up after three tries instead of waiting for the writer; on failure *out keeps its old
  // contents.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint32_t seq = r.seq.load(std::memory_order_acquire);
    if (seq & 1u) continue;
    const uint32_t copy = r.control_copy.load(std::memory_order_acquire);
    const int32_t h = r.h.load(std::memory_order_acquire);
    const int32_t ofx = r.ofx.load(std::memory_order_acquire);
    const int32_t ofy = r.ofy.load(std::memory_order_acquire);
    if (r.seq.load(std::memory_order_acquire) != seq || copy != control ||
        r.control.load(std::memory_order_acquire) != control)
      continue;
    *out = {h, ofx, ofy};
    return 1;
  }
  return 0;
}

uint64_t gte_rtp_ring_total(void) { return 0; }
uint64_t gte_latch_total(void) { return 0; }
uint64_t gte_intpl_ring_total(void) { return 0; }

namespace {
int empty_dump(char *buffer, int size) {
  // Leaves an empty string for callers that print the buffer whatever the returned length.
  if (buffer && size != 0) buffer[0] = '\0';
  return 0;
}
}  // namespace

int gte_rtp_ring_dump_json(char *buffer, int size, ...) { return empty_dump(buffer, size); }
int gte_intpl_ring_dump_json(char *buffer, int size, ...) { return empty_dump(buffer, size); }
int gte_latch_dump_json(char *buffer, int size, ...) { return empty_dump(buffer, size); }
int gte_fstat_dump_json(char *buffer, int size, ...) { return empty_dump(buffer, size); }

}  // extern "C"
