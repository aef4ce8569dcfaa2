// render/opengl/batches/gl_batch.cpp — the untextured and textured primitive
// batches: who may join, the flushes that draw them into the
// internal-resolution surface, and the per-site flush counters.
//
// A batch costs one buffer upload of exactly its vertices and one draw per
// pass. Line quads appended while the high-resolution window is on keep
// their one-pixel form as line records, so the full-VRAM surface (at 1x
// then) draws true lines while the window's tiles draw the quads.
#include "render/opengl/batches/gl_batch.h"

#include <cstring>

#include "diag/switches.h"
#include "render/opengl/batches/gl_wide_pass.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_stencil.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/wide/gl_wide.h"

// Static storage, initialised in place (no 1 MiB temporary).
GlBatches gl_batch;

GlBatchSiteEntry s_batch_sites[2][kGlBatchSiteSlots];
uint64_t s_batch_total = 0;
uint64_t s_batch_reason[kGlBatchReasons];
int s_twin_batching = 0;

namespace {
GlBatches &B = gl_batch;

// The site is counted before the draw, so a flush whose vertices are then dropped for want of
// raster_ok still counts. Callers check fb_n or tb_n first.
void note_flush(int table, uint32_t site) {
  batch_site_note(table, site);
  if (table == 1)
    flush_flat_batch_impl();
  else
    flush_tex_batch_impl();
}

// The surface at its internal scale, scissored to the drawing area.
void bind_surface() {
  const int s = gl_renderer.hr_scale;
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glViewport(0, 0, 1024 * s, 512 * s);
  glEnable(GL_SCISSOR_TEST);
  hr_begin();
}

struct FlatDraw {
  int n, lines, mode;
};

// Triangles up to each group of line records, the group as GL_LINES (the
// records follow the n batch vertices), then on after the group's quads.
void flat_batch_draw_hr_lines(int n, int lines) {
  glLineWidth(float(gl_renderer.hr_scale));
  int at = 0;
  for (int r = 0; r < lines;) {
    // Neighbouring quads start six vertices apart, so their records form one run and need one
    // GL_LINES draw. With n = 18 and fbl_at = {3, 9}: triangle vertices 0..2, then four line
    // vertices from 18 on, then at = 15 and the last triangle 15..17. The quads' own twelve
    // vertices are stepped over, and the order of the appends is kept.
    int last = r;
    while (last + 1 < lines && B.fbl_at[last + 1] == B.fbl_at[last] + 6) ++last;
    const int first_at = B.fbl_at[r];
    if (first_at > at) glDrawArrays(GL_TRIANGLES, at, first_at - at);
    glDrawArrays(GL_LINES, n + 2 * r, 2 * (last - r + 1));
    at = B.fbl_at[last] + 6;
    r = last + 1;
  }
  if (n > at) glDrawArrays(GL_TRIANGLES, at, n - at);
}

void flat_draw(void *ctx) {
  const FlatDraw &d = *static_cast<const FlatDraw *>(ctx);
  if (d.lines > 0)
    flat_batch_draw_hr_lines(d.n, d.lines);
  else
    glDrawArrays(d.mode == 1 ? GL_LINES : GL_TRIANGLES, 0, d.n);
}

// The native-wide pass's draw: the batch in its mode with its
// classification passes.
void flat_draw_classified(void *ctx) {
  // The state below comes from gl_batch and not from ctx: the flush has zeroed only the counts by
  // now, so fb_semi, fb_mask, fb_b3d and fb_depth still describe the batch being drawn.
  flat_draw(ctx);
  const GlBatches &b = gl_batch;
  if (!gl_coherence.fg_drawing)
    geo_bcls_passes(b.fb_semi, b.fb_mask, gl_coherence.mask_check, b.fb_b3d, b.fb_depth, flat_draw, ctx);
}

struct TexDraw {
  int n, key, mask, b3d;
};
void tex_draw(void *ctx) {
  const TexDraw &d = *static_cast<const TexDraw *>(ctx);
  tex_draw_passes_ex(d.n, d.key, d.mask, gl_coherence.mask_check, 0, d.b3d);
}
}  // namespace

void gl_batch_startup(void) {
  if (psx_env_value("PSX_GL_TEXWIN_BATCH")) s_twin_batching = psx_switch("PSX_GL_TEXWIN_BATCH") != 0;
}

void batch_site_note(int table, uint32_t site) {
  GlBatchSiteEntry *t = s_batch_sites[table ? 1 : 0];
  for (int i = 0; i < kGlBatchSiteSlots; ++i) {
    // Linear probing from the low bits of the id: site 130 starts at slot 2 and moves on while
    // other ids hold the slots, wrapping at the end. The mask needs a slot count that is a power
    // of two. When all 128 slots belong to other ids, the flush goes uncounted.
    GlBatchSiteEntry &e = t[(site + uint32_t(i)) & (kGlBatchSiteSlots - 1)];
    if (e.site == site) {
      ++e.count;
      return;
    }
    if (e.site == 0) {
      e.site = site;
      e.count = 1;
      return;
    }
  }
}

void gl_flush_batches(uint32_t site) {
  if (B.fb_n > 0) note_flush(1, site);
  if (B.tb_n > 0) note_flush(0, site);
}

void gl_flush_flat_batch(uint32_t site) {
  if (B.fb_n > 0) note_flush(1, site);
}

void gl_flush_tex_batch(uint32_t site) {
  if (B.tb_n > 0) note_flush(0, site);
}

void flush_line_batch(void) {
  batch_site_note(1, kSiteLineBatch);
  if (B.fb_n > 0) flush_flat_batch_impl();
}

void flush_flat_batch_impl(void) {
  gl_wide_stencil_catch_up();
  // Outside the high-resolution window wide_batch_pass queues only triangles and draws lines at
  // once, so the queue is flushed ahead of a line batch to keep the draw order.
  if (B.fb_mode != 4 && !hiw_has_active_tile()) hiw_flush_rule();
  const int n = B.fb_n, lines = B.fbl_n;
  // Emptied before any drawing, so a flush reached from the calls below finds no vertices, and
  // without raster_ok they are dropped instead of piling up. The vertices and the state fields
  // stay readable until the next join.
  B.fb_n = 0;
  B.fbl_n = 0;
  if (!gl_renderer.raster_ok) return;
  const int b3d = lines > 0 ? -1 : B.fb_b3d;
  const int semi = B.fb_semi, mask = B.fb_mask, depth = B.fb_depth;
  bind_surface();
  if (semi < 0)
    glDisable(GL_BLEND);
  else
    apply_psx_blend(semi);
  mask_stencil_state(mask, gl_coherence.mask_check);
  if (B.fb_mode == 1) glLineWidth(float(gl_renderer.hr_scale));
  const GlObjects &o = gl_renderer.obj;
  p_glUseProgram(o.geo_prog);
  p_glBindVertexArray(o.geo_vao);
  p_glBindBuffer(GL_ARRAY_BUFFER, o.geo_vbo);
  // The records go directly behind vertex n - 1, where flat_batch_draw_hr_lines looks for them. At
  // most 1,365 records of two vertices make 2,730, the extra room of fb, so they fit behind a full
  // batch of 8,190.
  if (lines > 0) std::memcpy(&B.fb[n], B.fbl, sizeof(GpuGeoVertex) * 2 * size_t(lines));
  p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(GpuGeoVertex) * size_t(n + 2 * lines)), B.fb, GL_STREAM_DRAW);
  depth_apply_ex(depth, 0);
  FlatDraw d{n, lines, B.fb_mode};
  flat_draw(&d);
  if (!gl_coherence.fg_drawing) geo_bcls_passes(semi, mask, gl_coherence.mask_check, b3d, depth, flat_draw, &d);
  if (depth) depth_restore_ex(depth, 0, n);
  GlWidePass wp{0, n, B.fb_mode, B.fb_gate, depth, semi, mask, B.fb, 0, 0, 0};
  FlatDraw wd{n, 0, B.fb_mode};
  // A result of 1 means the batch is already queued and is not enqueued a second time. 0 covers
  // both no wide draw and one already done; an active tile then still needs the batch. The depth
  // mode reaches the enqueue call through s_hq_depth_cur, which goes back to 0 so that later
  // entries do not inherit it.
  if (!wide_batch_pass(wp, flat_draw_classified, &wd) && hiw_has_active_tile()) {
    s_hq_depth_cur = depth;
    hiw_enqueue_geo(B.fb, n, semi, mask, 0, 0);
    s_hq_depth_cur = 0;
  }
  p_glBindBuffer(GL_ARRAY_BUFFER, 0);
  prim_state_reset();
}

void flush_tex_batch_impl(void) {
  gl_wide_stencil_catch_up();
  ++s_batch_total;
  const int n = B.tb_n;
  B.tb_n = 0;
  if (!gl_renderer.raster_ok) return;
  const GlObjects &o = gl_renderer.obj;
  bind_surface();
  p_glUseProgram(o.tex_prog);
  GLuint vram_tex = o.raw_tex, palette_tex = o.raw_tex;
  if (B.tb_bank_tex) {
    vram_tex = B.tb_bank_tex;
    // A bank batch reads its texels from the bank, but with the live-CLUT flag its palette still
    // comes from raw_tex.
    palette_tex = B.tb_bank_live_clut ? o.raw_tex : B.tb_bank_tex;
  }
  bind_textured_resources(vram_tex, palette_tex, B.tb_hd_tex);
  if (gl_renderer.loc.tex_maskset >= 0) p_glUniform1i(gl_renderer.loc.tex_maskset, B.tb_mask);
  p_glBindVertexArray(o.tex_vao);
  p_glBindBuffer(GL_ARRAY_BUFFER, o.tex_vbo);
  p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(GpuTexVertex) * size_t(n)), B.tb, GL_STREAM_DRAW);
  depth_apply_ex(B.tb_depth, 1);
  tex_draw_passes_ex(n, B.tb_semi, B.tb_mask, gl_coherence.mask_check, 1, B.tb_b3d);
  if (B.tb_depth) depth_restore_ex(B.tb_depth, 1, n);
  GlWidePass wp{1, n, 4, B.tb_gate, B.tb_depth, B.tb_semi, B.tb_mask, B.tb, vram_tex, palette_tex, B.tb_hd_tex};
  TexDraw td{n, B.tb_semi, B.tb_mask, B.tb_b3d};
  if (!wide_batch_pass(wp, tex_draw, &td) && hiw_has_active_tile()) {
    s_hq_depth_cur = B.tb_depth;
    hiw_enqueue_tex(B.tb, n, B.tb_semi, B.tb_mask, vram_tex, palette_tex, B.tb_hd_tex, 0, 0);
    s_hq_depth_cur = 0;
  }
  p_glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Counting down leaves texture unit 0 active once the three units are unbound.
  for (int unit = 2; unit >= 0; --unit) {
    p_glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  prim_state_reset();
}

namespace {
// Joins the untextured batch as mode (4 triangles, 1 lines) in this state and
// returns room for count vertices. A textured batch is drawn first (draw
// order), and so is an untextured one in another state or without room.
GpuGeoVertex *flat_join(int mode, int semi, int mask, int gate, int depth, int b3d, int count) {
  if (B.tb_n > 0) note_flush(0, kSiteTexBeforeFlat);
  if (B.fb_n > 0 && (B.fb_mode != mode || B.fb_semi != semi || B.fb_mask != mask || B.fb_gate != gate ||
                     B.fb_depth != depth || B.fb_b3d != b3d))
    note_flush(1, kSiteFlatIncompatible);
  // A triangle still fits at fb_n = 8,187, a six-vertex quad only up to 8,184. The flush zeroes
  // fb_n, so no primitive is split between two batches.
  if (B.fb_n > kGlFlatVerts - count) note_flush(1, kSiteFlatFull);
  B.fb_mode = mode;
  B.fb_semi = semi;
  B.fb_mask = mask;
  B.fb_gate = gate;
  B.fb_depth = depth;
  B.fb_b3d = b3d;
  GpuGeoVertex *v = &B.fb[B.fb_n];
  // The vertices belong to the batch before the caller has written them, so they must be filled in
  // before anything that can flush.
  B.fb_n += count;
  return v;
}
}  // namespace

GpuGeoVertex *flat_join_triangle(int semi, int mask, int gate, int depth, int b3d) {
  return flat_join(4, semi, mask, gate, depth, b3d, 3);
}

// Lines carry no bloom class of their own: they join the batch under the one
// it has.
GpuGeoVertex *flat_join_line(int semi, int mask) { return flat_join(1, semi, mask, 0, 0, B.fb_b3d, 2); }

GpuGeoVertex *flat_join_line_quad(int semi, int mask, const GpuGeoVertex line[2]) {
  // The join comes before the record because it may flush, which resets fbl_n and puts the quad at
  // the start of fb. The record limit matches the batch: 8,190 / 6 = 1,365 quads. A quad appended
  // after two triangles stores 6 in fbl_at.
  GpuGeoVertex *v = flat_join(4, semi, mask, 0, 0, B.fb_b3d, 6);
  if (gl_renderer.hiw && B.fbl_n < kGlLineRecords) {
    B.fbl[B.fbl_n][0] = line[0];
    B.fbl[B.fbl_n][1] = line[1];
    B.fbl_at[B.fbl_n] = static_cast<int>(v - B.fb);
    ++B.fbl_n;
  }
  return v;
}

GpuTexVertex *tex_join(const GlTexJoin &j) {
  if (B.fb_n > 0) note_flush(1, kSiteFlatBeforeTex);
  if (B.tb_n > 0) {
    // Only the first difference found is counted, so the order of the tests shapes the statistics;
    // an isolated triangle counts as a source change even when its textures match. With mask
    // checking off the filter is not compared, nor is the window if window batching is on, so
    // triangles may differ in them while tb_filter and tb_twin keep the values of the first.
    int reason = -1;
    if (B.tb_bank_tex != j.bank_tex || B.tb_bank_live_clut != j.live_clut || B.tb_hd_tex != j.hd_tex || j.isolate)
      reason = kReasonSource;
    else if (B.tb_semi != j.key)
      reason = kReasonBlend;
    else if (B.tb_mask != j.mask_set)
      reason = kReasonMaskSet;
    else if (gl_coherence.mask_check && B.tb_filter != j.filter)
      reason = kReasonFilter;
    else if (B.tb_gate != j.gate)
      reason = kReasonGate;
    else if ((gl_coherence.mask_check || !s_twin_batching) && std::memcmp(B.tb_twin, j.twin, sizeof j.twin) != 0)
      reason = kReasonWindow;
    else if (B.tb_depth != j.depth || (s_bcls_on && B.tb_b3d != j.b3d))
      reason = kReasonDepth;
    if (reason >= 0) {
      ++s_batch_reason[reason];
      note_flush(0, kSiteTexIncompatible);
    } else if (B.tb_n > kGlTexVerts - 3) {
      ++s_batch_reason[kReasonFull];
      note_flush(0, kSiteTexFull);
    }
  }
  // Reached with 0 for a first triangle and after either flush above; a triangle joining an open
  // batch leaves the stored state alone.
  if (B.tb_n == 0) {
    B.tb_filter = j.filter;
    B.tb_semi = j.key;
    B.tb_mask = j.mask_set;
    B.tb_gate = j.gate;
    B.tb_depth = j.depth;
    B.tb_b3d = j.b3d;
    std::memcpy(B.tb_twin, j.twin, sizeof j.twin);
    B.tb_bank_tex = j.bank_tex;
    B.tb_hd_tex = j.hd_tex;
    B.tb_bank_live_clut = j.live_clut;
  }
  GpuTexVertex *v = &B.tb[B.tb_n];
  B.tb_n += 3;
  return v;
}

void tex_joined(const GlTexJoin &j) {
  // tex_join gave the isolated triangle an empty batch, so this draw holds just its three
  // vertices.
  if (j.isolate && B.tb_n > 0) note_flush(0, kSiteTexIsolated);
}

extern "C" {

int gl_renderer_batch_sites(int which, uint32_t *ids, uint64_t *counts, int max) {
  gl_rt_bracket("batch_sites");
  if (max <= 0 || !ids || !counts) return 0;
  const GlBatchSiteEntry *t = s_batch_sites[which ? 1 : 0];
  int n = 0;
  for (int i = 0; i < kGlBatchSiteSlots && n < max; ++i) {
    // Ids land in slots by their low bits, so free slots can lie between used ones and do not end
    // the scan. The result is in slot order, not sorted by count.
    if (t[i].site == 0) continue;
    ids[n] = t[i].site;
    counts[n] = t[i].count;
    ++n;
  }
  return n;
}

void gl_renderer_batch_diag(GlBatchDiag *out) {
  gl_rt_bracket("batch_diag");
  if (!out) return;
  out->total = s_batch_total;
  for (int i = 0; i < kGlBatchReasons; ++i) out->reason[i] = s_batch_reason[i];
}

void gl_renderer_set_texture_window_batching(int on) {
  gl_rt_bracket("texture_window_batching");
  // Takes effect from the next tex_join; the open batch is not flushed and may go on to take
  // triangles with other windows.
  s_twin_batching = on != 0;
}

int gl_renderer_get_texture_window_batching(void) { return s_twin_batching; }
}
