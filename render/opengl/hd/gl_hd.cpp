// render/opengl/hd/gl_hd.cpp — HD replacement images and texture banks as the
// renderer draws them: a textured draw borrows an image from the texture
// session and draws with its cached GL texture; native authority keeps the
// CPU copy of VRAM exact while a pack or dumping is active (the packs hash
// it); a texture bank is a retained 16-bit texture a textured draw samples
// instead of VRAM.
//
// Index: the lender and the GL forms of the cache; a textured draw's use;
// banks; native authority; the session's hooks and the public operations
// (among them the VRAM restage after a savestate, which restages HD tracking
// first).
#include "render/opengl/hd/gl_hd.h"

#include <cstring>

#include "gpu/gpu_display24.h"
#include "mods/mod_netplay.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/draw_state/gl_texture_quality_values.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/vram/gl_depth24.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "state/netplay/psx_netplay.h"
#include "textures/gpu_hd_textures.h"
#include "textures/hd_texture_renderer.h"
#include "textures/mod_texture_banks.h"

GlHdState gl_hd = {};

namespace {
constexpr GLenum kGlMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY(_EXT)

constexpr GlHdLender kSessionLender = {gpu_hd_textures_acquire_gl_draw, gpu_hd_textures_release_image,
                                       gpu_hd_textures_note_applied,    gpu_hd_textures_note_gl_cache,
                                       mod_texture_bank_pixels,         mod_texture_bank_batchable};

// ---- GL forms of the cache's operations ----
GLuint gl_create(const GpuHdTextureImage *im) {
  gl_drain_errors();
  p_glActiveTexture(GL_TEXTURE2);
  GLuint tex = new_surface_texture();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (s_tex_aniso > 1) {
    glTexParameterf(GL_TEXTURE_2D, kGlMaxAnisotropy, float(s_tex_aniso));
    gl_drain_errors();  // a driver without anisotropic filtering still takes the image
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(im->width), GLsizei(im->height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               im->pixels);
  if (p_glGenerateMipmap) p_glGenerateMipmap(GL_TEXTURE_2D);
  const bool failed = glGetError() != GL_NO_ERROR;
  glBindTexture(GL_TEXTURE_2D, 0);
  p_glActiveTexture(GL_TEXTURE0);
  if (failed) {
    glDeleteTextures(1, &tex);
    return 0;
  }
  return tex;
}

void gl_before_evict(void) {
  gl_flush_batches(kSiteHdEvict);
  hiw_flush_rule();
}

void gl_destroy(GLuint tex) { glDeleteTextures(1, &tex); }

void deselect_bank() {
  gl_hd.selected_bank_tex = 0;
  gl_hd.selected_bank_live_clut = 0;
}

void clear_dirty_records() {
  gl_coherence.gpu_dirty = 0;
  dirty_empty(gl_coherence.cpu_dirty);
}

// The restage after a savestate load: the whole CPU copy to the surfaces.
void upload_whole_cpu_copy() {
  gl_coherence.up.n = 0;
  up_add(0, 0, 1023, 511);
  flush_cpu_upload();
}

// ---- the session's hooks ----
void hook_clear(void) { gl_renderer_clear_hd_texture_cache(); }
void hook_mode(int on) { gl_renderer_set_hd_texture_mode(on); }
void hook_sync(const char *name) { gl_rt_bracket(name); }
int hook_cached(uint64_t key, uint64_t generation, int *w, int *h) {
  return gl_renderer_hd_texture_cached(key, generation, w, h);
}
}  // namespace

const GlHdCacheOps kGlHdCacheGlOps = {gl_create, gl_before_evict, gl_destroy};
GlHdLender gl_hd_lender = kSessionLender;

void gl_hd_set_lender(const GlHdLender *lender) { gl_hd_lender = lender ? *lender : kSessionLender; }

void gl_hd_register_with_session(void) {
  static const HdTextureRendererHooks hooks = {hook_clear, hook_mode, hook_sync, hook_cached};
  gpu_hd_textures_register_renderer(&hooks);
}

// ---- a textured draw's use ----

GLuint gl_hd_acquire(uint16_t texpage, int clut_x, int clut_y, const int bounds[4], uint32_t twin, int semi,
                     float source[4], int *mode) {
  *mode = 0;
  GpuHdTextureImage &im = gl_hd.lent;
  std::memset(&im, 0, sizeof im);
  if (!gl_hd_lender.acquire(texpage, uint16_t(clut_x), uint16_t(clut_y), bounds, twin, semi ? 1 : 0, &im)) {
    gl_hd_lender.release(&im);
    return 0;
  }
  const GLuint tex = hd_gl_texture_for(&im);
  if (!tex) {
    gl_hd_lender.release(&im);
    return 0;
  }
  gl_hd_lender.note_applied();
  source[0] = float(im.origin_u);
  source[1] = float(im.origin_v);
  source[2] = float(im.extent_u);
  source[3] = float(im.extent_v);
  *mode = im.image_kind;
  gl_hd.lent_valid = 1;
  return tex;
}

void gl_hd_release(void) {
  if (!gl_hd.lent_valid) return;
  gl_hd_lender.release(&gl_hd.lent);
  gl_hd.lent_valid = 0;
}

// ---- banks ----

int gl_bank_selected(void) { return gl_hd.selected_bank_tex != 0; }
GLuint gl_bank_texture(void) { return gl_hd.selected_bank_tex; }
int gl_bank_live_clut(void) { return gl_hd.selected_bank_live_clut; }
int gl_bank_batchable(int semi, int mask_check) {
  return gl_hd_lender.bank_batchable(gl_bank_selected(), mask_check, semi);
}

namespace {
GLuint bank_create(uint32_t id) {
  int w = 0, h = 0;
  const uint16_t *px = gl_hd_lender.bank_pixels(id, &w, &h);
  if (!px || w <= 0 || h <= 0) return 0;
  gl_drain_errors();
  p_glActiveTexture(GL_TEXTURE0);
  GLuint tex = new_surface_texture();
  GLint align = 4, row = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, w, h, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, px);
  glPixelStorei(GL_UNPACK_ALIGNMENT, align);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row);
  const bool failed = glGetError() != GL_NO_ERROR;
  glBindTexture(GL_TEXTURE_2D, 0);
  if (failed) {
    glDeleteTextures(1, &tex);
    return 0;
  }
  return tex;
}

int select_bank(uint32_t bank, int live_clut, const char *reason) {
  gl_rt_bracket(reason);
  gl_hd.selected_bank_live_clut = 0;
  const uint32_t id = bank & 0xFFFF;
  if (id == 0) {
    deselect_bank();
    return 1;
  }
  if (!gl_renderer_texture_banks_supported()) return 0;
  GLuint &tex = gl_hd.bank_tex[id];
  if (!tex) tex = bank_create(id);
  if (!tex) return 0;
  gl_hd.selected_bank_tex = tex;
  gl_hd.selected_bank_live_clut = live_clut;
  return 1;
}
}  // namespace

// ---- native authority ----

int gl_hd_authority_pending(void) { return gl_hd.authority_pending; }
void gl_hd_apply_pending_authority(void) { gl_renderer_set_hd_texture_mode(1); }
void gl_hd_restage(void) { gpu_hd_textures_restage(); }

// ---- shutdown ----

void gl_texture_cache_clear(void) { gl_renderer_clear_hd_texture_cache(); }

void gl_hd_release_banks(int with_context) {
  for (GLuint &tex : gl_hd.bank_tex) {
    if (tex && with_context) glDeleteTextures(1, &tex);
    tex = 0;
  }
  deselect_bank();
}

extern "C" {

int gl_renderer_hd_texture_cached(uint64_t a, uint64_t b, int *width_out, int *height_out) {
  const int i = hd_gl_find(a, b);
  if (i < 0) return 0;
  if (width_out) *width_out = gl_hd_cache.e[i].width;
  if (height_out) *height_out = gl_hd_cache.e[i].height;
  return 1;
}

void gl_renderer_clear_hd_texture_cache(void) {
  gl_rt_bracket("clear_hd_texture_cache");
  if (gl_renderer.ctx) {
    gl_flush_batches(kSiteHdEvict);
    hiw_flush_rule();
  }
  hd_gl_cache_reset(gl_renderer.ctx != nullptr);
}

void gl_renderer_set_hd_texture_mode(int on) {
  gl_rt_bracket("set_hd_texture_mode");
  gl_hd.authority_pending = 0;
  on = on ? 1 : 0;
  if (on && glrt.rth_a0_open && gl_renderer.raster_ok) {
    gl_hd.authority_pending = 1;
    return;
  }
  if (on == gl_coherence.hd_native_authority) return;
  if (!gl_renderer.raster_ok) {
    gl_coherence.hd_native_authority = on;
    ++gl_hd.authority_flips;
    clear_dirty_records();
    if (on) deselect_bank();
    else gl_hd_restage();
    return;
  }
  gl_flush_batches(kSiteHdAuthority);
  gl_flush_uploads_if_queued();
  hiw_flush_rule();
  if (on) {
    ensure_cpu();
    gl_coherence.hd_native_authority = 1;
    ++gl_hd.authority_flips;
    clear_dirty_records();
    deselect_bank();
  } else {
    upload_whole_cpu_copy();
    gl_coherence.hd_native_authority = 0;
    ++gl_hd.authority_flips;
    clear_dirty_records();
    // The session's tracking was kept against the surfaces this just
    // replaced with the CPU copy: it follows VRAM anew.
    gl_hd_restage();
  }
}

int gl_renderer_texture_banks_supported(void) {
  if (!gl_renderer.raster_ok || gl_coherence.hd_native_authority) return 0;
  if (!gl_coherence.cpu_auth_dual) return 1;
  return psx_netplay_active() && psx_mod_netplay_requires_texture_banks() ? 1 : 0;
}

int gl_renderer_select_texture_bank(uint32_t bank) { return select_bank(bank, 0, "select_texture_bank"); }
int gl_renderer_select_texture_bank_live_clut(uint32_t bank) {
  return select_bank(bank, 1, "select_texture_bank_live_clut");
}
int gl_renderer_restage_vram_after_savestate(void) {
  // The emulation's VRAM was just loaded (HD tracking restaged first): it is the truth, and what the
  // render thread wrote into its own copy must not be carried over it.
  gl_rt_bracket_keep_public("restage_vram_after_savestate");
  gl_hd_restage();
  if (!gl_renderer.raster_ok || !gl_draw.vram) return 0;
  gl_coherence.up.n = 0;
  dirty_empty(gl_coherence.d24_skip_fb);
  gl_coherence.depth24_skip_up = 0;
  up_add(0, 0, 1023, 511);
  flush_cpu_upload();
  if (!(gl_rt_running() && gl_rt_on_render_thread()) && gpu_display_is_depth24()) {
    gl_coherence.depth24_skip_up = 1;
    depth24_mark_scanout_band();
  }
  if (gl_coherence.cpu_auth_dual || gl_coherence.hd_native_authority) {
    dirty_empty(gl_coherence.cpu_dirty);
    gl_coherence.gpu_dirty = 0;
    return 1;
  }
  return 0;
}
}
