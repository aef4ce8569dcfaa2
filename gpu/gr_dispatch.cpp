// gpu/gr_dispatch.cpp — the renderer dispatcher: forwards the GPU's drawing
// and VRAM calls to the active backend table and sends the HD-texture notes
// every renderer needs (VRAM drawn over, uploaded or copied; textures drawn
// while dumping is on).
#include "gpu/gpu_backend.h"

#include "diag/log.h"
#include "gpu/gpu_services.h"

#include <algorithm>

namespace {
// Keeps one pointer to a backend table, and the gr_ functions call through it, so switching
// renderer means swapping that pointer. Textured draws run in a fixed order: the texture is
// observed, the backend draws, then the covered box is reported as overwritten. Those reports pass
// through hd_note, which hands them to the backend's own hook if it has one and otherwise to the
// HD-texture service. A few setters also record their values in the shared state g, because the
// observer needs them at the next draw.
enum HdNoteKind { kHdInvalidate = 0, kHdUpload = 1, kHdUploadBegin = 2, kHdCopyBegin = 3, kHdCopyEnd = 4 };

// b is never null: it starts at the software table, and the functions that replace it store only
// tables they have checked. effective names the kind of table b points to, so the two must change
// together.
struct Dispatcher {
  const GpuRenderBackend *b = &SW_BACKEND;
  int effective = GPU_BACKEND_SOFTWARE;
  // Kept for the HD-texture service.
  int hd_semi = 0;
  uint32_t hd_texture_window = 0;
  int hd_offset_x = 0, hd_offset_y = 0;
  int hd_perspective = 0;  // the next triangle is perspective-textured
};
Dispatcher g;

void choose_software() {
  g.b = &SW_BACKEND;
  g.effective = GPU_BACKEND_SOFTWARE;
}

// For the invalidate and upload kinds, a to d are x, y, width and height. For a copy begin they
// describe the destination, and e, f hold the source corner; other kinds pass zeros there.
void hd_note(int kind, int a, int b, int c, int d, int e, int f) {
  if (!g_gpu_services.hd_active()) return;
  // A backend with its own hook takes the note instead of the service, so a note is never handled
  // twice.
  if (g.b->hd_texture_note) {
    g.b->hd_texture_note(kind, a, b, c, d, e, f);
    return;
  }
  switch (kind) {
    case kHdInvalidate: g_gpu_services.hd_invalidate(a, b, c, d); break;
    case kHdUpload: g_gpu_services.hd_track_upload(a, b, c, d); break;
    case kHdUploadBegin: g_gpu_services.hd_begin_upload(a, b, c, d); break;
    // The source goes first here, although the note carries it last: a copy from (0, 0) to (640,
    // 0) arrives as a = 640, e = 0 and leaves as hd_begin_copy(0, 0, 640, 0, c, d).
    case kHdCopyBegin: g_gpu_services.hd_begin_copy(e, f, a, b, c, d); break;
    case kHdCopyEnd: g_gpu_services.hd_end_copy(); break;
    default: break;
  }
}

// Invalidates the inclusive box (x0,y0)-(x1,y1) of a drawing primitive,
// clamped to the backend's draw area. The box already holds VRAM
// coordinates (the drawing offset is in the vertices), so the recorded
// offset is not added again.
void hd_invalidate_box(int x0, int y0, int x1, int y1) {
  // hd_note makes the same test, but asking here first spares the draw-area query and the clamping
  // on each primitive while the service is inactive.
  if (!g_gpu_services.hd_active()) return;
  int ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
  g.b->get_draw_area(&ax1, &ay1, &ax2, &ay2);
  x0 = std::max(x0, ax1);
  x1 = std::min(x1, ax2);
  y0 = std::max(y0, ay1);
  y1 = std::min(y1, ay2);
  // Turns inclusive edges into a size, hence the + 1. With a draw area of 0..319, a box spanning x
  // 300..340 is cut to 300..319 and reported with width 20. A box wholly outside the area ends up
  // with x0 > x1 or y0 > y1 and sends nothing.
  if (x0 <= x1 && y0 <= y1) hd_note(kHdInvalidate, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 0, 0);
}

// Reports the bounding box, not the exact coverage, so pixels beside the triangle count as
// overwritten too. Vertex order does not matter.
void hd_invalidate_tri(int x0, int y0, int x1, int y1, int x2, int y2) {
  hd_invalidate_box(std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}),
                    std::max({y0, y1, y2}));
}

void hd_invalidate_rect(int x, int y, int w, int h) {
  // An empty or negative size is dropped here, because its inclusive right or bottom edge would
  // lie before its start.
  if (w > 0 && h > 0) hd_invalidate_box(x, y, x + w - 1, y + h - 1);
}

// More than a test: under Vulkan it also performs a VRAM read, so call it only when an observation
// follows directly. Under OpenGL it returns false whatever the dump setting.
bool observing() {
  if (g.effective == GPU_BACKEND_OPENGL || !g_gpu_services.hd_dump_enabled()) return false;
  // The value read is discarded. The call is made for its side effect of refreshing the CPU copy
  // of VRAM, from which the service then reads the texture.
  if (g.effective == GPU_BACKEND_VULKAN) g.b->vram_read(0, 0);
  return true;
}

void hd_observe_rect(int texpage, int clut_x, int clut_y, int u0, int v0, int u1, int v1) {
  if (!observing()) return;
  int box[4];
  // Both u results go to slots 0 and 2 and both v results to 1 and 3, giving the order u, v, u, v.
  gpu_texel_span_limits(u0, u1, &box[0], &box[2]);
  gpu_texel_span_limits(v0, v1, &box[1], &box[3]);
  g_gpu_services.hd_observe_draw(texpage, clut_x, clut_y, box, g.hd_texture_window, g.hd_semi);
}

void hd_observe_triangle(int texpage, int clut_x, int clut_y, int x0, int y0, int u0, int v0,
                         int x1, int y1, int u1, int v1, int x2, int y2, int u2, int v2) {
  if (!observing()) return;
  const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
  int lim[4];
  // Reads the perspective flag, so callers must clear it only after observing.
  gpu_texel_triangle_limits(xs, ys, us, vs, g.hd_perspective, lim, nullptr, nullptr);
  g_gpu_services.hd_observe_draw(texpage, clut_x, clut_y, lim, g.hd_texture_window, g.hd_semi);
}
}  // namespace

// Only selects the table; init is run by gr_init, on whichever table is current at that time. A
// kind other than OpenGL or Vulkan selects software without logging.
void gr_set_backend(int kind) {
  if (kind == GPU_BACKEND_OPENGL || kind == GPU_BACKEND_VULKAN) {
    const bool gl = kind == GPU_BACKEND_OPENGL;
    const GpuRenderBackend *t = gl ? g_gpu_services.gl_backend() : g_gpu_services.vk_backend();
    // A null table means the renderer is unavailable; control then falls through to the software
    // choice below, and gr_backend reports software, not the requested kind.
    if (t) {
      g.b = t;
      g.effective = kind;
      psx_log_out(gl ? QV_LOG "renderer = opengl (%s)\n" : QV_LOG "renderer = vulkan (%s)\n",
                  t->name ? t->name : "");
      return;
    }
    psx_log_out(gl ? QV_LOG "renderer = opengl requested but unavailable — falling back to software\n"
                   : QV_LOG "renderer = vulkan requested but unavailable — falling back to software\n");
  }
  choose_software();
}

int gr_backend(void) { return g.effective; }

// Fetches the OpenGL table again in case the provider now returns a different one. If it returns
// null, the previous table stays in use.
void gr_refresh_backend(void) {
  if (g.effective != GPU_BACKEND_OPENGL) return;
  if (const GpuRenderBackend *t = g_gpu_services.gl_backend()) g.b = t;
}

void gr_init(uint16_t *vram_array) {
  // The service and the backend receive the same array, so both refer to one VRAM.
  g_gpu_services.hd_set_vram(vram_array);
  g.b->init(vram_array);
  g.hd_semi = 0;
  g.hd_texture_window = 0;
  g.hd_offset_x = g.hd_offset_y = 0;
  g.hd_perspective = 0;
}

// ---- plain forwarders ----
void gr_set_scale(int factor) { g.b->set_scale(factor); }
int gr_scale(void) { return g.b->scale(); }
void gr_set_texture_filter(int mode) { g.b->set_texture_filter(mode); }
int gr_texture_filter(void) { return g.b->texture_filter(); }
void gr_set_mask_bits(int set_bit, int check_bit) { g.b->set_mask_bits(set_bit, check_bit); }
void gr_set_color_modulation(int r, int gr, int b, int raw) {
  g.b->set_color_modulation(r, gr, b, raw);
}
int gr_render_display(uint32_t *out, int pitch, int x, int y, int w, int h) {
  return g.b->render_display(out, pitch, x, y, w, h);
}
int gr_render_display_hires(uint32_t *out, int pitch, int x, int y, int w, int h) {
  return g.b->render_display_hires(out, pitch, x, y, w, h);
}
uint16_t gr_vram_read(int x, int y) { return g.b->vram_read(x, y); }
void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst) {
  g.b->vram_transfer_out(x, y, w, h, dst);
}
void gr_set_draw_area(int x1, int y1, int x2, int y2) { g.b->set_draw_area(x1, y1, x2, y2); }
void gr_get_draw_area(int *x1, int *y1, int *x2, int *y2) { g.b->get_draw_area(x1, y1, x2, y2); }

// ---- forwarders that record ----
void gr_set_semi_transparency(int enabled, int mode) {
  // Only the enable flag is recorded; the blend mode goes to the backend alone.
  g.hd_semi = enabled;
  g.b->set_semi_transparency(enabled, mode);
}
void gr_set_texture_window(uint32_t window) {
  g.hd_texture_window = window;
  g.b->set_texture_window(window);
}
void gr_set_draw_offset(int x, int y) {
  g.hd_offset_x = x;
  g.hd_offset_y = y;
  g.b->set_draw_offset(x, y);
}
void gr_set_perspective_triangle(int valid, float q0, float q1, float q2) {
  // All three q values must be positive: 1.0, 0.5 and 0 give a flag of 0 even when valid is set.
  // The backend still receives the arguments unfiltered. The flag covers one triangle, since each
  // triangle draw clears it.
  g.hd_perspective = valid && q0 > 0 && q1 > 0 && q2 > 0;
  if (g.b->set_perspective_triangle) g.b->set_perspective_triangle(valid, q0, q1, q2);
}

// ---- optional slots ----
void gr_set_precise_triangle(int valid, int x0, int y0, int x1, int y1, int x2, int y2) {
  // A backend may leave this slot null, and the call is then silently dropped. The other void
  // wrappers in this section behave the same way.
  if (g.b->set_precise_triangle) g.b->set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}
void gr_set_dither(int on) {
  if (g.b->set_dither) g.b->set_dither(on);
}
void gr_set_depth_triangle(int valid, float z0, float z1, float z2) {
  if (g.b->set_depth_triangle) g.b->set_depth_triangle(valid, z0, z1, z2);
}
void gr_wide_configure(int wide_width, int margin) {
  if (g.b->wide_configure) g.b->wide_configure(wide_width, margin);
}
void gr_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
  if (g.b->wide_set_view) g.b->wide_set_view(enabled, shift, pad_left, pad_right);
}
void gr_wide_set_target(int base) {
  if (g.b->wide_set_target) g.b->wide_set_target(base);
}
void gr_wide_disable_target(void) {
  if (g.b->wide_disable_target) g.b->wide_disable_target();
}
void gr_wide_clear(int base, int y, int h, uint16_t colour) {
  if (g.b->wide_clear) g.b->wide_clear(base, y, h, colour);
}
void gr_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides) {
  if (g.b->wide_clear_margins) g.b->wide_clear_margins(base, y, h, colour, sides);
}
int gr_render_wide_display(uint32_t *out, int pitch, int base, int y, int h) {
  return g.b->render_wide_display ? g.b->render_wide_display(out, pitch, base, y, h) : 0;
}
int gr_wide_dump_full(uint32_t *out, int capacity, int *width, int *height, int base) {
  // Without the slot the result is 0 and out, width and height are left unwritten, so check the
  // result before using them.
  return g.b->wide_dump_full ? g.b->wide_dump_full(out, capacity, width, height, base) : 0;
}
void gr_wide_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h,
                           int r, int gr, int b, int raw, int semi_mode) {
  if (g.b->wide_feedback_rect)
    g.b->wide_feedback_rect(src_base, src_x, src_y, dst_x, dst_y, w, h, r, gr, b, raw, semi_mode);
}
void gr_vram_upload_set_open(int open) {
  // Normalises the flag, so an argument of 5 reaches the backend as 1.
  if (g.b->vram_upload_open) g.b->vram_upload_open(open ? 1 : 0);
}
// Wide support is judged by the display slot alone; the other wide slots are still checked one by
// one when called.
int gr_wide_supported(void) { return g.b->render_wide_display ? 1 : 0; }

// ---- drawing ----
void gr_fill_rect(int x, int y, int w, int h, uint16_t colour) {
  g.b->fill_rect(x, y, w, h, colour);
  // Sent straight to hd_note, so the rectangle is not clamped to the draw area as drawing
  // primitives are.
  hd_note(kHdInvalidate, x, y, w, h, 0, 0);
}

void gr_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
  if (!g_gpu_services.hd_active()) {
    g.b->copy_rect(src_x, src_y, dst_x, dst_y, w, h);
    return;
  }
  // The Vulkan backend answers a read by refreshing its CPU copy of VRAM,
  // which the HD-texture service reads when it is called directly.
  const bool sync = g.effective == GPU_BACKEND_VULKAN && !g.b->hd_texture_note;
  // Refreshes the CPU copy before the copy begins, so the service sees VRAM as it was before the
  // move.
  if (sync) g.b->vram_read(0, 0);
  hd_note(kHdCopyBegin, dst_x, dst_y, w, h, src_x, src_y);
  g.b->copy_rect(src_x, src_y, dst_x, dst_y, w, h);
  // Refreshes again so that the end note finds the copied pixels. The begin and end notes must
  // stay on either side of copy_rect.
  if (sync) g.b->vram_read(0, 0);
  hd_note(kHdCopyEnd, 0, 0, 0, 0, 0, 0);
}

void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
  g.b->draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour);
  hd_invalidate_tri(x0, y0, x1, y1, x2, y2);
  // Cleared even though a flat triangle has no texture; otherwise a flag set for this triangle
  // would carry over to the next textured one.
  g.hd_perspective = 0;
}

void gr_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                              int y2, uint16_t c2) {
  g.b->draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
  hd_invalidate_tri(x0, y0, x1, y1, x2, y2);
  g.hd_perspective = 0;
}

void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                               uint16_t texpage) {
  // Must come before the draw, which may overwrite the very texels or CLUT entries it samples.
  hd_observe_triangle(texpage, clut_x, clut_y, x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2);
  g.b->draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y,
                              texpage);
  hd_invalidate_tri(x0, y0, x1, y1, x2, y2);
  g.hd_perspective = 0;
}

void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                      int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                      uint32_t c2, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t texpage, int raw) {
  hd_observe_triangle(texpage, clut_x, clut_y, x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2);
  g.b->draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2,
                                     clut_x, clut_y, texpage, raw);
  hd_invalidate_tri(x0, y0, x1, y1, x2, y2);
  g.hd_perspective = 0;
}

void gr_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
  g.b->draw_flat_rect(x, y, w, h, colour);
  hd_invalidate_rect(x, y, w, h);
}

void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                           uint16_t clut_y, uint16_t texpage) {
  // The end passed is u + w, one past the last texel: u = 16 with w = 32 passes 48, while the last
  // texel drawn is 47.
  hd_observe_rect(texpage, clut_x, clut_y, u, v, u + w, v + h);
  g.b->draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage);
  hd_invalidate_rect(x, y, w, h);
}

void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
  hd_observe_rect(texpage, clut_x, clut_y, u0, v0, u1, v1);
  g.b->draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
  hd_invalidate_rect(x, y, w, h);
}

void gr_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
  g.b->draw_line(x0, y0, x1, y1, colour);
  // Both end points belong to the box, so a line from (10, 5) to (4, 5) is reported as 7 by 1 if
  // the draw area holds it. A diagonal line reports its whole bounding box.
  hd_invalidate_box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

void gr_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  g.b->draw_shaded_line(x0, y0, c0, x1, y1, c1);
  hd_invalidate_box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

void gr_vram_write(int x, int y, uint16_t pixel) {
  g.b->vram_write(x, y, pixel);
  hd_note(kHdInvalidate, x, y, 1, 1, 0, 0);
}

void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src) {
  g.b->vram_transfer_in(x, y, w, h, src);
  // Sent after the transfer, so the new pixels have already been handed to the backend when the
  // upload is tracked.
  hd_note(kHdUpload, x, y, w, h, 0, 0);
}

// First half of a two-step upload: it opens the backend's upload state and announces the area, but
// carries no pixels. gr_vram_upload_commit delivers them and closes the state.
void gr_vram_upload_begin(int x, int y, int w, int h) {
  if (g.b->vram_upload_open) g.b->vram_upload_open(1);
  hd_note(kHdUploadBegin, x, y, w, h, 0, 0);
}

void gr_vram_upload_commit(int x, int y, int w, int h, const uint16_t *pixels) {
  g.b->vram_transfer_in(x, y, w, h, pixels);
  hd_note(kHdUpload, x, y, w, h, 0, 0);
  // Closed last, so both the transfer and its note happen while the upload is still open.
  if (g.b->vram_upload_open) g.b->vram_upload_open(0);
}
