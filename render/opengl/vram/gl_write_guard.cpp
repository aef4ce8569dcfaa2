// render/opengl/vram/gl_write_guard.cpp — VRAM writes while a render pass
// is in progress: allowed inside the pass's own rectangle or over VRAM already
// journaled, journaled first (the CPU words and a backup of the surfaces) when
// the pass allows it, refused otherwise.
#include "render/opengl/vram/gl_write_guard.h"

#include "diag/log.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/vram/gl_vram_ops.h"

unsigned long long gl_pass_refusals = 0;

namespace {
constexpr unsigned long long kRefusalsPrinted = 8;

// x, y, w, h: the write as the caller gave it.
int refuse(const char *kind, int x, int y, int w, int h) {
  if (gl_pass_refusals < kRefusalsPrinted)
    psx_log_out(QV_LOG "render pass refused %s %d,%d %dx%d outside %d,%d %dx%d\n", kind, x, y, w, h, gl_pass.x, gl_pass.y,
            gl_pass.w, gl_pass.h);
  ++gl_pass_refusals;
  return 1;
}
}  // namespace

int pass_refuse_write(const char *kind, int x, int y, int w, int h) {
  if (!gl_pass.active) return 0;
  RenderPassJournal &journal = gl_renderer.pass_cpu_journal;
  int cx = x, cy = y, cw = w, ch = h;
  const int policy = render_pass_vram_policy(&journal, gl_pass.x, gl_pass.y, gl_pass.w, gl_pass.h, 1024, 512,
                                             gl_pass.journal_allowed, &cx, &cy, &cw, &ch);
  if (policy == 0) return 0;
  const int index = journal.count;
  if (policy != 1 || index >= RENDER_PASS_JOURNAL_ENTRIES || !gl_draw.vram ||
      !gl_pass_journal.backup_surfaces || !gl_pass_journal.backup_surfaces(index, cx, cy, cw, ch))
    return refuse(kind, x, y, w, h);
  gl_flush_batches(kSitePassJournal);
  gl_flush_uploads_if_queued();
  if (render_pass_journal_add(&journal, gl_draw.vram, 1024, cx, cy, cw, ch) != index) return refuse(kind, x, y, w, h);
  gl_pass_journal.note_journaled();
  return 0;
}
