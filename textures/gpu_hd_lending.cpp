// textures/gpu_hd_lending.cpp — lending replacement images to the OpenGL
// renderer draw by draw: the hash-named pack, when the session has one, is
// the only source; otherwise the replacements-folder pack answers with one
// image that covers the draw, or parts that are composed into one.
//
// Runs on the thread that draws (the render thread while it runs) without a
// lock, and never waits: a draw whose image is not decoded yet queues the
// decode and draws with the guest texture.
#include <cstring>
#include <new>

#include "runtime/include/qv_assert.h"
#include "textures/gpu_hd_image.h"
#include "textures/hd_session.h"

namespace {

constexpr size_t kMaxParts = 64;

// Texels per VRAM word: 4, 2 or 1.
uint32_t texels_per_word(uint8_t depth) { return 4u >> depth; }

bool lend_beetle(HdTextureSession &session, const HdTextureDrawQuery &q, HdTextureImageHolder &holder,
                 GpuHdTextureImage *out) {
  HdTextureMatch m;
  if (hd_texture_pack_match(session.beetle_pack, &q, &m) != 1) return false;
  ++session.stats.matched_draws;
  hd_texture_pack_request_decode(session.beetle_pack, m.texture_hash, m.palette_hash);
  if (hd_texture_pack_acquire_decoded(session.beetle_pack, m.texture_hash, m.palette_hash, &holder.beetle) != 1)
    return false;  // the decode stays queued; a later draw finds it ready
  const uint32_t f = texels_per_word(q.depth);
  out->pixels = holder.beetle.pixels;
  out->width = holder.beetle.width;
  out->height = holder.beetle.height;
  out->stride = holder.beetle.stride;
  out->extent_u = f * m.upload_width;
  out->extent_v = m.upload_height;
  out->origin_u = int32_t(q.u_min - q.u_min % f) - int32_t(f * m.offset_x);
  out->origin_v = int32_t(q.v_min) - int32_t(m.offset_y);
  out->key = uint64_t(m.texture_hash) << 32 | m.palette_hash;
  out->image_kind = m.palette_hash == HD_TEXTURE_INDEX_PALETTE ? 5 : 1;
  return true;
}

bool covers(const DuckTextureMatch &m, const HdTextureDrawQuery &q) {
  return m.u <= q.u_min && m.v <= q.v_min && m.u + m.covered_width > q.u_max && m.v + m.covered_height > q.v_max;
}

bool lend_duck(HdTexturesState &s, HdTextureSession &session, const HdTextureDrawQuery &q, int semi, bool ask_renderer,
               HdTextureImageHolder &holder, GpuHdTextureImage *out) {
  DuckTextureMatch parts[kMaxParts];
  size_t n = 0;
  if (duck_texture_pack_match_parts(session.duck_pack, &q, unsigned(semi), parts, kMaxParts, &n) != 1 || n == 0)
    return false;
  QV_ASSERT_HOT(n <= kMaxParts);
  ++session.stats.matched_draws;
  if (n == 1 && covers(parts[0], q)) {
    const DuckTextureMatch &m = parts[0];
    int w = 0, h = 0;
    if (ask_renderer && s.renderer.texture_cached(m.entry_id, s.generation, &w, &h)) {
      out->width = uint32_t(w);  // the renderer holds the image: no pixels
      out->height = uint32_t(h);
      out->stride = uint32_t(w) * 4;
    } else {
      duck_texture_pack_request_decode(session.duck_pack, m.entry_id);
      if (duck_texture_pack_acquire_decoded(session.duck_pack, m.entry_id, &holder.duck) != 1) return false;
      out->pixels = holder.duck.pixels;
      out->width = holder.duck.width;
      out->height = holder.duck.height;
      out->stride = holder.duck.stride;
    }
    out->origin_u = m.origin_u;
    out->origin_v = m.origin_v;
    out->extent_u = m.width;
    out->extent_v = m.height;
    out->key = m.entry_id;
    out->image_kind = m.key.semi_transparent ? 3 : 2;
    return true;
  }
  holder.composition = hd_compose(session, q, parts, n);
  const Composition *c = holder.composition.get();
  if (!c) return false;
  out->pixels = c->pixels.data();
  out->width = c->width;
  out->height = c->height;
  out->stride = c->width * 4;
  out->key = c->key;
  out->origin_u = q.u_min;
  out->origin_v = q.v_min;
  out->extent_u = uint32_t(q.u_max - q.u_min) + 1;
  out->extent_v = uint32_t(q.v_max - q.v_min) + 1;
  out->image_kind = 4;
  return true;
}

int lend(uint16_t texpage, uint16_t clut_x, uint16_t clut_y, const int uv[4], uint32_t texture_window, int semi,
         GpuHdTextureImage *out, bool ask_renderer) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  HdTexturesState &s = hd_textures_state();
  HdTextureSession *session = s.session.get();
  if (!session) return 0;
  ++session->stats.draw_queries;
  HdTextureDrawQuery q;
  if (!hd_build_query(texpage, clut_x, clut_y, uv, texture_window, &q)) return 0;
  hd_dump_query(*session, q, semi);
  if (!session->replacements) return 0;
  // The loans are gathered here and move to the heap only for a draw that
  // is lent an image, so a draw drawn with its guest texels needs none.
  HdTextureImageHolder loans;
  const bool lent = session->beetle_pack ? lend_beetle(*session, q, loans, out)
                                         : lend_duck(s, *session, q, semi, ask_renderer, loans, out);
  HdTextureImageHolder *holder = lent ? new (std::nothrow) HdTextureImageHolder(std::move(loans)) : nullptr;
  if (!holder) {
    std::memset(out, 0, sizeof *out);
    return 0;  // the loans are released with the local holder
  }
  out->holder = holder;
  out->generation = s.generation;
  ++session->stats.ready_draws;
  return 1;
}

}  // namespace

extern "C" int gpu_hd_textures_acquire_gl_draw(uint16_t texpage, uint16_t clut_x, uint16_t clut_y, const int uv[4],
                                               uint32_t texture_window, int semi, GpuHdTextureImage *out) {
  return lend(texpage, clut_x, clut_y, uv, texture_window, semi, out, true);
}

extern "C" int gpu_hd_textures_acquire_draw(uint16_t texpage, uint16_t clut_x, uint16_t clut_y, const int uv[4],
                                            uint32_t texture_window, int semi, GpuHdTextureImage *out) {
  return lend(texpage, clut_x, clut_y, uv, texture_window, semi, out, false);
}

extern "C" void gpu_hd_textures_release_image(GpuHdTextureImage *image) {
  if (!image) return;
  delete image->holder;  // releases the loans and the composition reference
  std::memset(image, 0, sizeof *image);
}
