// render/opengl/gl_parts.cpp — the start-up and shutdown steps of the
// renderer's modules, in the order the context's life needs them.
//
// At start-up VRAM coherence, the native-wide surfaces, the high-resolution
// window and presentation start from nothing. At shutdown, with the context
// current, the retained texture banks (gl_hd.cpp), the native-wide
// surfaces, the high-resolution window's tiles, presentation's objects
// (held frame, bezel, on-screen layers), the post-effect stages,
// interpolation's capture framebuffer, the render passes' generation images
// and backups and the stereo and VR objects are released; after the context
// their names are forgotten and the state goes back to its start values.
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_parts.h"
#include "render/opengl/hd/gl_hd.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/post/gl_post.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_pass/gl_rp.h"
#include "render/opengl/stereo/gl_stereo.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"
#include "render/opengl/wide_ops/gl_wide_ops.h"

void gl_reset_shared_state(void) {
  gl_coherence_startup();
  wide_reset_state();
  hiw_reset_state();
  present_reset_state();
  pass_fill_dyn_table();
  pass_fill_tables();
  fg_fill_present_asks();
  gl_stereo_fill_tables();
}
void gl_release_part_objects(void) {
  gl_hd_release_banks(1);
  gl_wide_release();
  hiw_release_tiles();
  present_release_objects();
  postfx_release_objects(1);
  interp_release_objects(1);
  pass_gen_release(1);
  gl_rp_backup_release(1);
  gl_stereo_release_objects();
}
void gl_sync_cpu_before_context_loss(void) {
  ensure_cpu();
  // Under CPU authority batched drawing only fed the picture; it goes with
  // the context.
  gl_batch.fb_n = gl_batch.fbl_n = gl_batch.tb_n = 0;
}
void gl_reset_after_shutdown(void) {
  gl_hd_release_banks(0);
  gl_wide_forget();
  hiw_reset_state();
  present_forget_objects();
  postfx_release_objects(0);
  interp_release_objects(0);
  pass_gen_release(0);
  gl_rp_backup_release(0);
  pfx_projection_publish(0);
  gl_dyn_forget_objects();
  present_reset_state();
  gl_coherence.depth24_skip_up = 0;
  dirty_empty(gl_coherence.d24_skip_fb);
}
