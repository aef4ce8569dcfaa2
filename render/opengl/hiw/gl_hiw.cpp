// render/opengl/hiw/gl_hiw.cpp — the high-resolution window and the deferred
// draw queue.
//
// When the full-VRAM surface cannot be held at the requested scale, it
// stays at 1x (the copy the guest reads back) and only the displayed
// columns are held at the displayed scale, in up to four tiles 512 rows
// high. Every batch is drawn on the 1x surface at once and queued; the
// queue is replayed into every tile it touches at the next point that must
// see it drawn, and into the native-wide surface of a batch that has one.
//
// Index: tiles | queue storage | record drawing | replays | clears
#include "render/opengl/hiw/gl_hiw.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/opengl/coherence/gl_blit.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/coherence/gl_stencil.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/draw_state/gl_vertex.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/wide/gl_wide.h"

// Keeps the displayed VRAM columns in scaled tiles and replays recorded batches into them and into
// native-wide surfaces. hiw_ensure finds or builds a tile, the hiw_enqueue functions append
// batches with a snapshot of the drawing state, and hiw_flush_rule chooses the replay. Live tiles
// fill the front of s_hiw_t without gaps, and their positions can shift when one is replaced. Both
// replays end in hiw_flush_tail, which resets the GL state and empties the queue. Work that
// replaces or clears tile content has to flush first, so that batches land in their original
// order.
GlHiwTile s_hiw_t[kGlHiwTilesMax];
int s_hiw_n = 0;
int s_hiw_grows = 0;
int s_hiw_refused_logged = 0;
int s_hq_depth_cur = 0;

namespace {
constexpr int kGeoWords = 6, kTexWords = 27; /* 24 and 108 bytes per vertex */
constexpr uint64_t kTileBytesPerColumnScale2 = 4096; /* eight bytes per texel over 512 rows */

// The queue's storage; it grows and stays allocated for the context.
struct GlHiwQueue {
  GlHqRecord *rec = nullptr;
  int n = 0, cap = 0;
  uint32_t *v = nullptr;
  int64_t vn = 0, vcap = 0;
};
GlHiwQueue q;

int out_scale() { return std::max(gl_renderer.out_scale, 1); }
// For example, 320 columns at scale 4 cost 320 x 16 x 4096 bytes, which is 20 MiB.
uint64_t tile_cost(int cols, int s) { return uint64_t(cols) * uint64_t(s) * uint64_t(s) * kTileBytesPerColumnScale2; }

void delete_tile(GlHiwTile &t) {
  if (t.framebuffer) p_glDeleteFramebuffers(1, &t.framebuffer);
  if (t.renderbuffer) p_glDeleteRenderbuffers(1, &t.renderbuffer);
  if (t.texture) glDeleteTextures(1, &t.texture);
  t = GlHiwTile{};
}

void set1f(GLint loc, float v) {
  // A negative location means the linked program has no such uniform, so the write is skipped.
  if (loc >= 0) p_glUniform1f(loc, v);
}

// Placement uniforms of both primitive programs.
void both_programs(float shift, float xoff, float xhalf) {
  const GlObjects &o = gl_renderer.obj;
  const GlLocations &l = gl_renderer.loc;
  p_glUseProgram(o.geo_prog);
  set1f(l.geo.shift, shift);
  set1f(l.geo.xoff, xoff);
  set1f(l.geo.xhalf, xhalf);
  p_glUseProgram(o.tex_prog);
  set1f(l.tex.shift, shift);
  set1f(l.tex.xoff, xoff);
  set1f(l.tex.xhalf, xhalf);
  if (l.tex_vram >= 0) p_glUniform1i(l.tex_vram, 0);
  if (l.tex_palette >= 0) p_glUniform1i(l.tex_palette, 1);
  p_glActiveTexture(GL_TEXTURE0);
}

void stretch_uniforms(float scale, float centre) {
  const GlObjects &o = gl_renderer.obj;
  const GlLocations &l = gl_renderer.loc;
  p_glUseProgram(o.geo_prog);
  set1f(l.geo.xscale, scale);
  set1f(l.geo.xcenter, centre);
  p_glUseProgram(o.tex_prog);
  set1f(l.tex.xscale, scale);
  set1f(l.tex.xcenter, centre);
}
}  // namespace

// ---- tiles ----
void hiw_reset_state(void) {
  // Makes no GL call, so object names still held here are lost; hiw_release_tiles has to run first
  // if those objects are to be deleted.
  for (GlHiwTile &t : s_hiw_t) t = GlHiwTile{};
  s_hiw_n = s_hiw_grows = s_hiw_refused_logged = 0;
  std::free(q.rec);
  std::free(q.v);
  q = GlHiwQueue{};
}

void hiw_release_tiles(void) {
  for (int t = 0; t < s_hiw_n; ++t) delete_tile(s_hiw_t[t]);
  s_hiw_n = 0;
  // Records still queued are dropped without a replay, though their storage is kept for reuse.
  q.n = 0;
  q.vn = 0;
}

GlHiwTile *hiw_alloc_tile(int x0, int x1, unsigned replace_mask) {
  const int s = out_scale(), w = x1 - x0;
  // The budget check covers the new tile plus the tiles that stay; those named in replace_mask are
  // left out.
  uint64_t cost = tile_cost(w, s);
  int kept = 0;
  for (int t = 0; t < s_hiw_n; ++t)
    if (!(replace_mask & (1u << t))) {
      cost += tile_cost(s_hiw_t[t].x1 - s_hiw_t[t].x0, s);
      ++kept;
    }
  // At most three tiles may stay, which leaves one slot for the new tile.
  if (kept > kGlHiwTilesMax - 1) return nullptr;
  const int limit = gl_renderer.gl_max_dim;
  // Both sides must fit the GL size limit: at scale 8 the 512 rows alone need 4096 pixels. The
  // products are 64-bit so that they cannot overflow, and a limit of 0 skips the test.
  if (limit > 0 && std::max(int64_t(w) * s, int64_t(512) * s) > limit) return nullptr;
  if (gl_renderer.vram_budget && cost > gl_renderer.vram_budget) return nullptr;

  GlHiwTile nt{x0, x1, 0, 0, 0};
  // The existing tiles are not touched before this succeeds, so a failure leaves the window as it
  // was.
  if (!gl_alloc_target(w * s, 512 * s, &nt.texture, &nt.renderbuffer, &nt.framebuffer)) {
    if (!s_hiw_refused_logged)
      std::printf("quorvalen: GL high-resolution window %dx%d failed to allocate; that display presents at 1x\n",
                  w * s, 512 * s);
    s_hiw_refused_logged = 1;
    return nullptr;
  }
  // Seeded with the 1x content, then with what the old tiles hold at the
  // displayed scale, so pixels already drawn in detail survive.
  const int h = gl_renderer.hr_scale;
  // The scissor test also clips framebuffer blits, so leaving it on could cut off part of the
  // seed.
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, nt.framebuffer);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  p_glBlitFramebuffer(x0 * h, 0, x1 * h, 512 * h, 0, 0, w * s, 512 * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  for (int t = 0; t < s_hiw_n; ++t) {
    const GlHiwTile &o = s_hiw_t[t];
    const int c0 = std::max(x0, o.x0), c1 = std::min(x1, o.x1);
    if (c0 >= c1) continue;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, o.framebuffer);
    // Both rectangles are relative to their own tile's left edge. With s = 4, an old tile
    // [320,640) copied into a new one [256,704) goes from x 0..1280 to x 256..1536.
    p_glBlitFramebuffer((c0 - o.x0) * s, 0, (c1 - o.x0) * s, 512 * s, (c0 - x0) * s, 0, (c1 - x0) * s, 512 * s,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  int n = 0;
  // Replaced tiles are deleted only now, after their pixels were copied. The mask bits refer to
  // the old positions, and n never passes t, so compacting in place overwrites no entry that is
  // still to be read.
  for (int t = 0; t < s_hiw_n; ++t) {
    if (replace_mask & (1u << t))
      delete_tile(s_hiw_t[t]);
    else
      s_hiw_t[n++] = s_hiw_t[t];
  }
  for (int t = n; t < kGlHiwTilesMax; ++t) s_hiw_t[t] = GlHiwTile{};
  s_hiw_t[n] = nt;
  s_hiw_n = n + 1;
  ++s_hiw_grows;
  // The blits carried colour only, so the new tile's stencil has to be built separately.
  rebuild_target_stencil_tiled(nt.framebuffer, w * s, 512 * s, 0, 0, w * s, 512 * s);
  std::printf("quorvalen: GL high-resolution window x=[%d,%d) at %dx: %dx%d (%llu MiB; %d tile%s)\n", x0, x1, s,
              w * s, 512 * s, static_cast<unsigned long long>(tile_cost(w, s) >> 20), s_hiw_n,
              s_hiw_n == 1 ? "" : "s");
  return &s_hiw_t[s_hiw_n - 1];
}

GlHiwTile *hiw_ensure(int x0, int x1) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, 1024);
  if (x0 >= x1) return nullptr;
  // The 1x surface that seeds a new tile already contains the queued batches; replaying them into
  // that tile later would draw them twice, which shows with blending.
  hiw_flush_rule();
  // Rounds outwards to multiples of 64: [330,650) becomes [320,704). The earlier clamp keeps the
  // result within 0 to 1024.
  const int a = x0 & ~63, b = (x1 + 63) & ~63;
  GlHiwTile *got = nullptr;
  if (s_hiw_n == 0) {
    got = hiw_alloc_tile(a, b, 0);
  } else {
    for (int t = 0; t < s_hiw_n; ++t)
      if (s_hiw_t[t].x0 <= x0 && s_hiw_t[t].x1 >= x1) return &s_hiw_t[t];
    int u0 = a, u1 = b, o0 = a, o1 = b;
    unsigned all = 0, overlap = 0;
    for (int t = 0; t < s_hiw_n; ++t) {
      const GlHiwTile &tl = s_hiw_t[t];
      all |= 1u << t;
      u0 = std::min(u0, tl.x0);
      u1 = std::max(u1, tl.x1);
      // Ranges are half open, so a tile [0,320) that merely touches a request for [320,640) does
      // not count as overlapping.
      if (tl.x0 < b && a < tl.x1) {
        overlap |= 1u << t;
        o0 = std::min(o0, tl.x0);
        o1 = std::max(o1, tl.x1);
      }
    }
    // Tries one tile spanning everything, then a merge of the overlapping tiles alone, then a
    // separate tile beside the others. With a GL limit of 4096 at scale 8, tile [0,320) and a
    // request for [640,960) cannot merge (7680 pixels), but a separate 2560 pixel tile passes the
    // size limit. The middle attempt is skipped when all tiles overlap, because it would repeat
    // the first.
    got = hiw_alloc_tile(u0, u1, all);
    if (!got && overlap && overlap != all) got = hiw_alloc_tile(o0, o1, overlap);
    if (!got) got = hiw_alloc_tile(a, b, 0);
  }
  // An allocation failure has set the flag in hiw_alloc_tile already, so this message reports a
  // refusal by size, budget or tile count.
  if (!got && !s_hiw_refused_logged) {
    std::printf("quorvalen: GL high-resolution window [%d,%d) at %dx does not fit beside %d tile%s (GPU limit %d, "
                "%llu MiB budget); that display presents at 1x\n",
                a, b, out_scale(), s_hiw_n, s_hiw_n == 1 ? "" : "s", gl_renderer.gl_max_dim,
                static_cast<unsigned long long>(gl_renderer.vram_budget >> 20));
    s_hiw_refused_logged = 1;
  }
  return got;
}

int hiw_has_active_tile(void) {
  if (!gl_renderer.hiw || s_hiw_n == 0) return 0;
  const int x1 = gl_coherence.area_x1, x2 = gl_coherence.area_x2;
  // An inverted row range means an empty drawing area. Rows need no other test against the tiles,
  // since each one spans all 512.
  if (gl_coherence.area_y2 < gl_coherence.area_y1) return 0;
  // area_x2 is inclusive while a tile's x1 is exclusive, hence the different comparisons: an area
  // ending at column 319 misses a tile that starts at 320.
  for (int t = 0; t < s_hiw_n; ++t)
    if (s_hiw_t[t].x0 <= x2 && x1 < s_hiw_t[t].x1) return 1;
  return 0;
}

void hiw_blit_begin(const GlHiwTile *tile, GLuint source, int src_div, int src_off_x, int src_off_y, int mask_set) {
  const int o = out_scale();
  const int cols = tile->x1 - tile->x0;
  p_glBindFramebuffer(GL_FRAMEBUFFER, tile->framebuffer);
  glViewport(0, 0, cols * o, 512 * o);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  gl_blit_use(gl_blit_window(), source, src_div, src_off_x, src_off_y, mask_set);
  const GlLocations &l = gl_renderer.loc;
  if (l.bh_shift >= 0) p_glUniform1f(l.bh_shift, gl_renderer.shift_hi);
  // A tile [320,640) gets an offset of -320 and a half width of 160.
  if (l.bh_xoff >= 0) p_glUniform1f(l.bh_xoff, float(-tile->x0));
  if (l.bh_xhalf >= 0) p_glUniform1f(l.bh_xhalf, float(cols) * 0.5f);
}

// ---- queue storage ----
int hiw_queue_records(void) { return q.n; }
int64_t hiw_queue_words(void) { return q.vn; }
int hiw_queue_capacity(int *records, int64_t *words) {
  if (records) *records = q.cap;
  if (words) *words = q.vcap;
  return q.cap;
}

GlHqRecord *hiw_enqueue(int kind, const void *vertices, int count, int words_per_vertex) {
  if (q.n == q.cap) {
    const int cap = q.cap ? q.cap * 2 : 256;
    auto *r = static_cast<GlHqRecord *>(std::realloc(q.rec, sizeof(GlHqRecord) * size_t(cap)));
    // A failed realloc leaves the old block valid, and q.rec still points to it, so the records
    // queued so far can be replayed.
    if (!r) return nullptr;
    q.rec = r;
    q.cap = cap;
  }
  const int64_t need = q.vn + int64_t(count) * words_per_vertex;
  if (need > q.vcap) {
    int64_t cap = q.vcap;
    // The store starts at 65536 or 131072 words and doubles until the batch fits: a first need of
    // 200000 words gives 262144.
    if (cap == 0) cap = need <= 65536 ? 65536 : 131072;
    while (cap < need) cap *= 2;
    auto *v = static_cast<uint32_t *>(std::realloc(q.v, sizeof(uint32_t) * size_t(cap)));
    if (!v) return nullptr;
    q.v = v;
    q.vcap = cap;
  }
  // The record is claimed only after both stores have room, so a failed append leaves no
  // half-filled record. The returned pointer holds until the next append, which may move the
  // array.
  GlHqRecord &r = q.rec[q.n++];
  r = GlHqRecord{};
  r.kind = uint8_t(kind);
  // Stored as an offset, not a pointer, because a later realloc can move the vertices.
  r.voff = q.vn;
  r.count = count;
  std::memcpy(q.v + q.vn, vertices, sizeof(uint32_t) * size_t(count) * size_t(words_per_vertex));
  q.vn = need;
  // Mask check, drawing area and depth mode are copied because the live values may have changed by
  // the time of the replay.
  r.mask_check = uint8_t(gl_coherence.mask_check ? 1 : 0);
  r.area[0] = gl_coherence.area_x1;
  r.area[1] = gl_coherence.area_y1;
  r.area[2] = gl_coherence.area_x2;
  r.area[3] = gl_coherence.area_y2;
  r.depth = uint8_t(s_hq_depth_cur);
  return &r;
}

void hiw_wide_set(GlHqRecord *r, int gate) {
  r->wide_fbo = gl_wide.cur;
  r->wide_xoff = wide_cur_xoff();
  // The pass that queues the draw has counted its stretch already.
  wide_bd_values(gate, &r->stretch_scale, &r->stretch_centre);
  int y1 = r->area[1], y2 = r->area[3];
  if (gl_renderer.hiw) {
    r->wide_scissor[0] = 0;
    r->wide_scissor[2] = gl_wide.w;
  } else {
    // With the window off, the side pads are excluded: a 480 column surface with pads of 40 on
    // each side gives x 40 and width 400.
    r->wide_scissor[0] = gl_wide.view_pad_left;
    r->wide_scissor[2] = gl_wide.w - gl_wide.view_pad_left - gl_wide.view_pad_right;
    if (gl_pass.active) {
      y1 = std::max(y1, gl_pass.y);
      y2 = std::min(y2, gl_pass.y + gl_pass.h - 1);
    }
  }
  r->wide_scissor[1] = std::max(y1, 0);
  // Rows are inclusive, so 16 to 239 gives a height of 224. An empty range gives 0, because
  // glScissor rejects a negative height.
  r->wide_scissor[3] = std::max(std::min(y2, 511) - r->wide_scissor[1] + 1, 0);
}

namespace {
// The queue's shared rule for either kind: wide when asked for and a
// target is current, else for the tiles the drawing area meets.
GlHqRecord *enqueue_for(int kind, const void *v, int count, int words, int wide, int gate, int *queued_wide) {
  *queued_wide = 0;
  // The wide case needs no active tile. Its record still reaches any tile its area meets, since
  // hiw_flush_queue does not look at wide_fbo.
  if (wide && gl_wide.cur && gl_wide_ctl.ablate == 0) {
    GlHqRecord *r = hiw_enqueue(kind, v, count, words);
    if (!r) {
      hiw_flush_rule();
      return nullptr;
    }
    hiw_wide_set(r, gate);
    *queued_wide = 1;
    return r;
  }
  if (!hiw_has_active_tile()) return nullptr;
  GlHqRecord *r = hiw_enqueue(kind, v, count, words);
  // The flush empties the queue, so later batches can use the storage already held.
  if (!r) hiw_flush_rule();
  return r;
}
}  // namespace

int hiw_enqueue_geo(const void *vertices, int count, int blend, int mask_set, int wide, int gate) {
  int queued_wide = 0;
  GlHqRecord *r = enqueue_for(2, vertices, count, kGeoWords, wide, gate, &queued_wide);
  if (!r) return 0;
  r->blend = int8_t(blend);
  r->mask_set = uint8_t(mask_set ? 1 : 0);
  // 0 covers both a batch queued for the tiles alone and one not queued at all.
  return queued_wide ? wide : 0;
}

int hiw_enqueue_tex(const void *vertices, int count, int key, int mask_set, GLuint vram, GLuint palette, GLuint hd,
                    int wide, int gate) {
  int queued_wide = 0;
  GlHqRecord *r = enqueue_for(1, vertices, count, kTexWords, wide, gate, &queued_wide);
  if (!r) return 0;
  r->blend = int8_t(key);
  r->mask_set = uint8_t(mask_set ? 1 : 0);
  r->tex_vram = vram;
  r->tex_palette = palette;
  r->tex_hd = hd;
  return queued_wide ? wide : 0;
}

// ---- record drawing ----
namespace {
struct DrawCtx {
  int n;
};
void draw_tris(void *ctx) { glDrawArrays(GL_TRIANGLES, 0, static_cast<DrawCtx *>(ctx)->n); }

// Draws one record into the bound target; last_kind is the kind whose
// vertex array is bound (0 none).
void draw_record(const GlHqRecord &r, int *last_kind) {
  const GlObjects &o = gl_renderer.obj;
  const void *v = q.v + r.voff;
  if (r.kind == 1) {
    p_glUseProgram(o.tex_prog);
    if (*last_kind != 1) {
      p_glBindVertexArray(o.tex_vao);
      // The array buffer binding is not part of the vertex array object, so it is bound separately
      // for the upload below.
      p_glBindBuffer(GL_ARRAY_BUFFER, o.tex_vbo);
    }
    bind_textured_resources(r.tex_vram, r.tex_palette, r.tex_hd);
    if (gl_renderer.loc.tex_maskset >= 0) p_glUniform1i(gl_renderer.loc.tex_maskset, r.mask_set);
    // The queue stored 27 words, or 108 bytes, per vertex. sizeof(GpuTexVertex) must match that,
    // or the upload would read a different span than was stored.
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(GpuTexVertex) * size_t(r.count)), v, GL_STREAM_DRAW);
    depth_apply_ex(r.depth, 1);
    tex_draw_passes_ex(r.count, r.blend, r.mask_set, r.mask_check, 0, -1);
    if (r.depth) depth_restore_ex(r.depth, 1, r.count);
  } else {
    p_glUseProgram(o.geo_prog);
    if (*last_kind != 2) {
      p_glBindVertexArray(o.geo_vao);
      p_glBindBuffer(GL_ARRAY_BUFFER, o.geo_vbo);
    }
    if (r.blend < 0)
      glDisable(GL_BLEND);
    else
      apply_psx_blend(r.blend);
    mask_stencil_state(r.mask_set, r.mask_check);
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(GpuGeoVertex) * size_t(r.count)), v, GL_STREAM_DRAW);
    depth_apply_ex(r.depth, 0);
    DrawCtx d{r.count};
    draw_tris(&d);
    if (r.depth != 2 && !gl_coherence.fg_drawing) geo_bcls_passes(r.blend, r.mask_set, r.mask_check, -1, r.depth, draw_tris, &d);
    if (r.depth) depth_restore_ex(r.depth, 0, r.count);
  }
  *last_kind = r.kind;
}
}  // namespace

// ---- replays ----
void hiw_flush_rule(void) {
  // With nothing queued the GL state is left alone, whereas a replay resets bindings, blending,
  // stencil and scissor.
  if (q.n == 0) return;
  if (gl_renderer.hiw && s_hiw_n > 0)
    hiw_flush_queue();
  else
    hiw_flush_tail();
}

void hiw_flush_queue(void) {
  const int s = out_scale();
  // Going tile by tile binds each framebuffer at most once, and the inner loop keeps the queued
  // order, on which overlapping and blended batches depend.
  for (int t = 0; t < s_hiw_n; ++t) {
    const GlHiwTile &tile = s_hiw_t[t];
    bool begun = false;
    int last_kind = 0;
    for (int i = 0; i < q.n; ++i) {
      const GlHqRecord &r = q.rec[i];
      const int cx0 = std::max(tile.x0, r.area[0]), cx1 = std::min(tile.x1, r.area[2] + 1);
      const int ry0 = std::max(r.area[1], 0), ry1 = std::min(r.area[3], 511);
      if (cx0 >= cx1 || ry0 > ry1) continue;
      // Set up at the first record that meets the tile, so a tile nothing touches costs no GL
      // calls.
      if (!begun) {
        begun = true;
        p_glBindFramebuffer(GL_FRAMEBUFFER, tile.framebuffer);
        glViewport(0, 0, (tile.x1 - tile.x0) * s, 512 * s);
        glEnable(GL_SCISSOR_TEST);
        both_programs(gl_renderer.shift_hi, float(-tile.x0), float(tile.x1 - tile.x0) * 0.5f);
      }
      // For tile [320,640) at scale 4 and an area of columns 300 to 500 and rows 0 to 239, the box
      // starts at x 0 and is 724 x 960 pixels.
      glScissor((cx0 - tile.x0) * s, ry0 * s, (cx1 - cx0) * s, (ry1 + 1 - ry0) * s);
      draw_record(r, &last_kind);
    }
  }
  // Needed even without wide records, as the tail restores the GL state and empties the queue.
  hiw_flush_tail();
}

void hiw_flush_tail(void) {
  const int s = out_scale();
  GLuint bound = 0;
  bool drawn = false;
  int last_kind = 0;
  const GlLocations &l = gl_renderer.loc;
  for (int i = 0; i < q.n; ++i) {
    const GlHqRecord &r = q.rec[i];
    // Records without a wide surface are passed over here; the tiles, if any, have had them by
    // now.
    if (!r.wide_fbo) continue;
    if (r.wide_fbo != bound) {
      bound = r.wide_fbo;
      p_glBindFramebuffer(GL_FRAMEBUFFER, bound);
      glViewport(0, 0, gl_wide.w * s, 512 * s);
      glEnable(GL_SCISSOR_TEST);
      both_programs(gl_renderer.shift_hi, 0.0f, float(gl_wide.w) * 0.5f);
    }
    glScissor(r.wide_scissor[0] * s, r.wide_scissor[1] * s, r.wide_scissor[2] * s, r.wide_scissor[3] * s);
    const GlPrimLocs &pl = r.kind == 1 ? l.tex : l.geo;
    // Uniform writes go to the program in use, so it is selected before the record's own offset
    // and stretch replace the values set for the surface.
    p_glUseProgram(r.kind == 1 ? gl_renderer.obj.tex_prog : gl_renderer.obj.geo_prog);
    set1f(pl.xoff, float(r.wide_xoff));
    set1f(pl.xscale, r.stretch_scale);
    set1f(pl.xcenter, r.stretch_centre);
    draw_record(r, &last_kind);
    drawn = true;
  }
  // Puts the neutral stretch back into both programs; tile and 1x drawing share them and would
  // otherwise inherit the last record's stretch.
  if (drawn) stretch_uniforms(1.0f, 0.0f);
  // Returns the placement to the full VRAM surface: no offset, and half of 1024 columns.
  both_programs(gl_renderer.shift_hr, 0.0f, 512.0f);
  glDisable(GL_BLEND);
  p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // With the window off, the full VRAM framebuffer is left bound instead of framebuffer 0.
  if (!gl_renderer.hiw) p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  q.n = 0;
  q.vn = 0;
}

// ---- clears ----
void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b) {
  if (!gl_renderer.hiw || s_hiw_n == 0 || w < 1 || h < 1) return;
  // Queued batches precede the clear, so they are replayed first; replayed afterwards, they would
  // paint over the cleared area.
  if (q.n) hiw_flush_queue();
  const int s = out_scale();
  for (int t = 0; t < s_hiw_n; ++t) {
    const GlHiwTile &tile = s_hiw_t[t];
    const int c0 = std::max(x, tile.x0), c1 = std::min(x + w, tile.x1);
    if (c0 >= c1) continue;
    p_glBindFramebuffer(GL_FRAMEBUFFER, tile.framebuffer);
    glViewport(0, 0, (tile.x1 - tile.x0) * s, 512 * s);
    glEnable(GL_SCISSOR_TEST);
    // Clearing 100 columns from x 600 in tile [320,640) at scale 2 is cut to 600..640, a box at x
    // 560 that is 80 pixels wide.
    glScissor((c0 - tile.x0) * s, y * s, (c1 - c0) * s, h * s);
    glClearColor(r, g, b, 0.0f);
    // glClear obeys the stencil write mask, so a narrower mask left by an earlier draw would let
    // old stencil bits survive.
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
