// render/framegen/projection/projection_history.cpp — projection capture
// histories: their creation and removal, the resets of one or all of them, and
// their statistics. Capture, matching and replay are in projection_capture.cpp.
#include <new>

#include "render/framegen/projection/projection_capture_internal.h"
#include "runtime/include/psx_render_pass.h"

namespace qv::framegen::projection {

// Keeps the histories in a singly linked list headed by g_module, which also names the one the GTE
// hook serves. Creation reserves a history's record arrays before linking it in; invalidation,
// which destruction runs first, drops the hook if it serves that history and then empties it. A
// session reset empties every listed history but leaves them allocated and linked, so their
// pointers stay usable.
Module g_module;

void deactivate() {
  g_module.active = nullptr;
  g_psx_projection_command = nullptr;
}

// clear() keeps the vectors' storage, so the room reserved at creation is still there for the next
// capture.
void empty(ProjectionHistory *h) {
  h->current.clear();
  h->previous.clear();
  h->index.clear();
  h->used.clear();
  h->counters = ProjectionStats{};
  h->capturing = h->replaying = h->valid = 0;
}

}  // namespace qv::framegen::projection

using qv::framegen::projection::g_module;

extern "C" {

ProjectionHistory *psx_projection_create(uint32_t capacity) {
  if (capacity < 1 || capacity > PROJECTION_MAX_CAPACITY) return nullptr;
  ProjectionHistory *h = new (std::nothrow) ProjectionHistory;
  if (!h) return nullptr;
  try {
    h->current.reserve(capacity);
    h->previous.reserve(capacity);
    h->used.reserve(capacity);
  } catch (const std::bad_alloc &) {
    delete h;
    return nullptr;
  }
  // Linked in once the reservations have succeeded, so the failure path can delete it without
  // searching the list.
  h->capacity = capacity;
  h->next = g_module.histories;
  g_module.histories = h;
  return h;
}

void psx_projection_destroy(ProjectionHistory *history) {
  if (!history) return;
  // Runs before the delete so that neither the active pointer nor the hook still refers to this
  // history.
  psx_projection_invalidate(history);
  for (ProjectionHistory **link = &g_module.histories; *link; link = &(*link)->next)
    if (*link == history) {
      *link = history->next;
      break;
    }
  delete history;
}

void psx_projection_invalidate(ProjectionHistory *history) {
  if (!history) return;
  if (g_module.active == history) qv::framegen::projection::deactivate();
  qv::framegen::projection::empty(history);
}

void psx_projection_reset_session(void) {
  for (ProjectionHistory *h = g_module.histories; h; h = h->next) qv::framegen::projection::empty(h);
  qv::framegen::projection::deactivate();
}

void psx_projection_stats(const ProjectionHistory *h, ProjectionStats *out) {
  if (out) *out = h ? h->counters : ProjectionStats{};
}

}  // extern "C"
