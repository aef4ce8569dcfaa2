// render/opengl/vram/gl_mask.cpp — the mask-bit drawing state, the rebuild
// of stencil bit 0 from the colour alpha on every surface where the two may
// have drifted apart (one target's rebuild is coherence/gl_stencil.cpp's),
// and the drawing area and offset.
//
// Every writer of the surfaces keeps stencil bit 0 in step with the mask
// bit (uploads and copies in their two passes); only alpha writes without
// stencil maintenance make it stale. Rebuilds are lazy: only when mask
// checking is turned on while the stencil is marked invalid, limited to the
// stale rectangle above 1x, and tiled at 2048 x 2048 so the scratch stays
// within common size limits.
#include <algorithm>

#include "gpu/sw/sw_raster.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_stencil.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"

void rebuild_mask_stencils(void) {
  hiw_flush_rule();
  const int s = gl_renderer.hr_scale, o = gl_renderer.out_scale;
  if (o <= 1) {
    rebuild_target_stencil(gl_renderer.obj.hr_fbo, 1024 * s, 512 * s);
    gl_wide_rebuild_stencils(1);
  } else {
    const GlDirtyRect r = gl_coherence.stencil_stale;
    if (r.valid) {
      rebuild_target_stencil_tiled(gl_renderer.obj.hr_fbo, 1024 * s, 512 * s, r.x1 * s, r.y1 * s, (r.x2 - r.x1 + 1) * s,
                                   (r.y2 - r.y1 + 1) * s);
      if (gl_renderer.hiw) {
        for (int t = 0; t < s_hiw_n; ++t) {
          const GlHiwTile &tile = s_hiw_t[t];
          const int c0 = std::max(r.x1, tile.x0), c1 = std::min(r.x2 + 1, tile.x1);
          if (c0 >= c1) continue;
          rebuild_target_stencil_tiled(tile.framebuffer, (tile.x1 - tile.x0) * o, 512 * o, (c0 - tile.x0) * o,
                                       r.y1 * o, (c1 - c0) * o, (r.y2 - r.y1 + 1) * o);
        }
      }
    }
    gl_wide_rebuild_stencils(wide_stencil_full() ? 2 : 0);
  }
  dirty_empty(gl_coherence.stencil_stale);
  gl_coherence.stencil_valid = 1;
}

void glb_set_mask_bits(int set_bit, int check_bit) {
  const int check = check_bit != 0;
  if (check != gl_coherence.mask_check) {
    gl_flush_batches(kSiteMaskCheck);
    if (check && gl_renderer.raster_ok) {
      gl_flush_uploads_if_queued();
      if (!gl_coherence.stencil_valid && gl_renderer.raster_ok) rebuild_mask_stencils();
    }
  }
  gl_coherence.mask_check = check;
  gl_coherence.mask_set = set_bit != 0;
  sw_set_mask_bits(gl_coherence.mask_set, gl_coherence.mask_check);
}

void glb_set_draw_area(int x1, int y1, int x2, int y2) {
  if (x1 != gl_coherence.area_x1 || y1 != gl_coherence.area_y1 || x2 != gl_coherence.area_x2 || y2 != gl_coherence.area_y2) gl_depth_note_area_change();
  gl_flush_batches(kSiteDrawArea);
  gl_coherence.area_x1 = x1;
  gl_coherence.area_y1 = y1;
  gl_coherence.area_x2 = x2;
  gl_coherence.area_y2 = y2;
  sw_set_draw_area(x1, y1, x2, y2);
}

void glb_set_draw_offset(int x, int y) {
  gl_flush_batches(kSiteDrawOffset);
  gl_coherence.off_x = x;
  gl_coherence.off_y = y;
  sw_set_draw_offset(x, y);
}
