// render/vulkan/vk_geometry.cpp — flat and Gouraud triangles, flat
// rectangles and lines as triangles of one vertex format, collected in a
// geometry batch that one draw call puts into the VRAM image when
// something forces it out; semi-transparency as blend state and the mask
// bit as the stencil plane's bit 0.
#include "render/vulkan/vk_geometry.h"

#include <cmath>

#include "render/vulkan/vk_internal.h"
#include "runtime/include/qv_assert.h"

namespace qv::vk {

namespace {
// Pushed by geo_draw() as one block of three floats at offset 0 of the vertex stage, so the order
// of the members is part of the shader interface.
struct GeoPush {
  float bias, x_offset, half_width;
};

// Channel k of a 15-bit colour in the VRAM image's k * 8 / 255 basis.
float chan(uint16_t c, int shift) { return float(((c >> shift) & 31) * 8) / 255.0f; }

struct Colour {
  float r, g, b;
};
// Red comes from bits 0 to 4, green from 5 to 9 and blue from 10 to 14; bit 15 is ignored. 0x7C1F,
// for example, gives 248/255 in red and blue and 0 in green, so a full channel stays below 1.0.
Colour colour_of(uint16_t c) { return {chan(c, 0), chan(c, 5), chan(c, 10)}; }

// Folds the enable flag and the mode into one number, with -1 for opaque, so accept() sees a
// change of either with one comparison.
int current_semi(void) { return g_vk_renderer.draw.semi_en ? g_vk_renderer.draw.semi_mode : -1; }

// Copies the state the coming batch is drawn with. flush_geometry() and geo_draw() read these
// copies and not the live drawing state, which may have changed by the time the batch goes out.
void latch(void) {
  VkBatchState &b = g_vk_renderer.batch;
  b.geo_semi = current_semi();
  b.geo_mask = g_vk_renderer.draw.mask_set;
  b.geo_check = g_vk_renderer.draw.mask_check;
}

// Steps shared by every primitive; false when nothing may be appended.
bool accept(void) {
  // Uploads and textured primitives still waiting were issued before this primitive, so they go
  // out first; otherwise this one could land beneath them.
  flush_cpu_upload();
  flush_tex_batch();
  VkBatchState &b = g_vk_renderer.batch;
  if (b.vcount == 0) {
    latch();
  } else if (b.geo_semi != current_semi() || b.geo_mask != g_vk_renderer.draw.mask_set ||
             b.geo_check != g_vk_renderer.draw.mask_check) {
    // One draw call has one blend state and one stencil state, so vertices with different settings
    // cannot share a batch.
    flush_geometry();
    // Without render targets flush_geometry() returns early and leaves the batch filled; its
    // vertices then keep the state they were latched with.
    if (b.vcount == 0) latch();
  }
  return g_vk_renderer.o.ready != 0;
}

// Makes space for n vertices. Vertices already drawn still occupy the buffer below vbase, so a
// flush empties the batch but frees no space; when even an empty batch would not fit, the GPU is
// synchronised. Callers ask for a whole triangle at a time, so a flush never splits one.
void room(int n) {
  VkBatchState &b = g_vk_renderer.batch;
  if (b.vbase + b.vcount + n <= kVkGeoVertices) return;
  flush_geometry();
  if (b.vbase + n > kVkGeoVertices) vk_gpu_sync_internal();
}

// Rounds outwards, so a fractional position marks the pixels on both sides of it: x = 10.25 grows
// the rectangle to cover 10 and 11.
void grow(DirtyRect &r, float x, float y) {
  vk_rect_union(r, int(std::floor(x)), int(std::floor(y)), int(std::ceil(x)), int(std::ceil(y)));
}

// Writes straight into the mapped vertex buffer behind the vertices already there. The mask value
// comes from the latched state, so accept() must have run first.
void put(float x, float y, const Colour &c) {
  VkBatchState &b = g_vk_renderer.batch;
  QV_ASSERT_HOT(b.vbase + b.vcount < kVkGeoVertices);  // room() made space for the primitive
  g_vk_renderer.o.vmap[b.vbase + b.vcount++] = GeoVertex{x, y, c.r, c.g, c.b, b.geo_mask ? 1.0f : 0.0f};
  grow(b.geo_bbox, x, y);
}

void triangle(const int xs[3], const int ys[3], const Colour cs[3]) {
  VkDrawState &d = g_vk_renderer.draw;
  if (accept()) {
    room(3);
    for (int i = 0; i < 3; ++i) {
      // Positions in pc_x and pc_y, when marked valid, replace the integer ones and keep their
      // fractions.
      const float x = d.pc_valid ? d.pc_x[i] : float(xs[i]), y = d.pc_valid ? d.pc_y[i] : float(ys[i]);
      put(x, y, cs[i]);
    }
  }
  // Both flags hold for one triangle. They are cleared even when nothing was appended, so leftover
  // values cannot reach the next triangle.
  d.pc_valid = 0;
  d.pq_valid = 0;
}

// A quad one pixel wide centred on the segment.
void line_quad(float x0, float y0, float x1, float y1, const Colour &c0, const Colour &c1) {
  if (!accept()) return;
  const float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  float nx = 0.5f, ny = 0.5f;
  if (len2 > 0.0001f) {
    const float len = std::sqrt(len2);
    // The normal is scaled to half a pixel. For (0, 0)-(10, 0) it is (0, 0.5), so the quad spans y
    // from -0.5 to 0.5 along the segment.
    nx = -dy * 0.5f / len;
    ny = dx * 0.5f / len;
  }
  // Once six vertices fit, the two requests for three below find their space and cause no flush
  // between the halves of the line.
  room(6);
  room(3);
  put(x0 + nx, y0 + ny, c0);
  put(x1 + nx, y1 + ny, c1);
  put(x1 - nx, y1 - ny, c1);
  room(3);
  put(x0 + nx, y0 + ny, c0);
  put(x1 - nx, y1 - ny, c1);
  put(x0 - nx, y0 - ny, c0);
}
}  // namespace

void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
  const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  const Colour c = colour_of(colour);
  const Colour cs[3] = {c, c, c};
  triangle(xs, ys, cs);
}

void vkb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2) {
  const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  const Colour cs[3] = {colour_of(c0), colour_of(c1), colour_of(c2)};
  triangle(xs, ys, cs);
}

void vkb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
  const Colour c = colour_of(colour);
  line_quad(float(x0), float(y0), float(x1), float(y1), c, c);
}

void vkb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  line_quad(float(x0), float(y0), float(x1), float(y1), colour_of(c0), colour_of(c1));
}

// A rectangle that covers the whole 4:3 content of the target surface is a
// full-screen background: it reaches VRAM as usual, and instead of being
// mirrored it fills the surface's whole width, margins included.
void vkb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
  const int x1 = x + w, y1 = y + h;
  const VkWideState &ws = g_vk_renderer.wide;
  // The 4:3 part is the surface without its two margins: a width of 424 with an offset of 52
  // leaves 320. A rectangle from cur_base that is 320 wide then counts as full, and one of 319
  // does not.
  const int content = ws.w - 2 * ws.offset;
  const bool full = ws.cur >= 0 && x <= ws.cur_base && content >= 1 && x1 - ws.cur_base >= content;
  if (full) {
    // The suppress flag applies to a whole batch. Earlier primitives must leave in a batch of
    // their own, or they would lose their copy in the target surface.
    flush_tex_batch();
    flush_geometry();
  }
  const bool ready = accept();
  if (full) g_vk_renderer.batch.geo_mirror_suppress = 1;
  if (!ready) return;
  const float fx0 = float(x), fy0 = float(y), fx1 = float(x1), fy1 = float(y1);
  const Colour c = colour_of(colour);
  room(3);
  put(fx0, fy0, c);
  put(fx1, fy0, c);
  put(fx1, fy1, c);
  room(3);
  put(fx0, fy0, c);
  put(fx1, fy1, c);
  put(fx0, fy1, c);
  if (!full) return;
  // Draws the rectangle into VRAM now, which also uses up the suppress flag, before the target
  // surface gets its own fill.
  flush_geometry();
  if (g_vk_renderer.wide.cur >= 0 && g_vk_renderer.o.ready) wide_fill_full_width(y, y1, colour);
}

void vk_geo_colour(uint16_t c, float out[3]) {
  const Colour k = colour_of(c);
  out[0] = k.r;
  out[1] = k.g;
  out[2] = k.b;
}

void begin_target_pass(VkCommandBuffer cb, VkImage colour, VkImage stencil, VkFramebuffer fb, uint32_t w, uint32_t h) {
  // Both barriers keep the layout as it is. They order this pass after the attachment writes of
  // the pass before it, since the new draws test against its stencil values and may blend with its
  // colours.
  vk_ds_barrier(cb, stencil, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
  vk_colour_barrier(cb, colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                    VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
  // No clear values are given, so this works only with a render pass that does not clear its
  // attachments on load.
  VkRenderPassBeginInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  bi.renderPass = g_vk_renderer.o.rpass;
  bi.framebuffer = fb;
  bi.renderArea.extent = {w, h};
  p_vkCmdBeginRenderPass(cb, &bi, VK_SUBPASS_CONTENTS_INLINE);
}

void begin_geo_pass(VkCommandBuffer cb) {
  const VkObjects &o = g_vk_renderer.o;
  begin_target_pass(cb, o.vram_img, o.ds_img, o.fbo, 1024u * uint32_t(g_vk_renderer.scale),
                    512u * uint32_t(g_vk_renderer.scale));
}

void set_vp_scissor(VkCommandBuffer cb) {
  const int s = g_vk_renderer.scale;
  const VkDrawState &d = g_vk_renderer.draw;
  const VkViewport vp{0, 0, float(1024 * s), float(512 * s), 0, 1};
  p_vkCmdSetViewport(cb, 0, 1, &vp);
  // The drawing area is inclusive and may reach outside VRAM, while Vulkan rejects a negative
  // scissor offset. An area of 0 to 319 at scale 2 becomes offset 0 and width 640; a reversed area
  // becomes width 0, which draws nothing.
  const int x0 = d.da_x1 > 0 ? d.da_x1 : 0, y0 = d.da_y1 > 0 ? d.da_y1 : 0;
  const int x1 = d.da_x2 < 1023 ? d.da_x2 : 1023, y1 = d.da_y2 < 511 ? d.da_y2 : 511;
  const int w = x1 - x0 + 1 > 0 ? x1 - x0 + 1 : 0, h = y1 - y0 + 1 > 0 ? y1 - y0 + 1 : 0;
  const VkRect2D sc{{x0 * s, y0 * s}, {uint32_t(w * s), uint32_t(h * s)}};
  p_vkCmdSetScissor(cb, 0, 1, &sc);
}

int vk_blend_kind(int semi) { return semi < 0 ? 0 : semi + 1; }

// Both rectangles are inclusive, so one with x0 equal to x1 still holds a column and stays valid.
void vk_clip_to_draw_area(DirtyRect &r) {
  const VkDrawState &d = g_vk_renderer.draw;
  if (r.x0 < d.da_x1) r.x0 = d.da_x1;
  if (r.y0 < d.da_y1) r.y0 = d.da_y1;
  if (r.x1 > d.da_x2) r.x1 = d.da_x2;
  if (r.y1 > d.da_y2) r.y1 = d.da_y2;
  if (r.x0 < 0) r.x0 = 0;
  if (r.y0 < 0) r.y0 = 0;
  if (r.x1 > 1023) r.x1 = 1023;
  if (r.y1 > 511) r.y1 = 511;
  if (r.x1 < r.x0 || r.y1 < r.y0) r.valid = 0;
}

void vk_flush_batch(VkCommandBuffer cb, bool to_wide, VkBuffer vertices, int &base, int &count, VkBatchDraw draw,
                    void *ctx) {
  const int first = base, n = count;
  // The vertices count as used even without a command buffer, in which case the batch is dropped
  // rather than tried again. The callback therefore has to use first and n, because base and count
  // have already moved on.
  base += n;
  count = 0;
  if (cb == VK_NULL_HANDLE) return;
  VkObjects &o = g_vk_renderer.o;
  const VkDeviceSize offset = 0;
  img_to(cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  begin_geo_pass(cb);
  set_vp_scissor(cb);
  p_vkCmdBindVertexBuffers(cb, 0, 1, &vertices, &offset);
  // 512 is half of the 1024 pixel width of VRAM; the second pass below passes half the surface
  // width in its place.
  draw(cb, first, n, 0.0f, 512.0f, ctx);
  p_vkCmdEndRenderPass(cb);
  if (to_wide && g_vk_renderer.wide.cur >= 0) {
    // The same draws again, shifted into the target surface.
    wide_pass_begin(cb);
    p_vkCmdBindVertexBuffers(cb, 0, 1, &vertices, &offset);
    draw(cb, first, n, wide_x_offset(), float(g_vk_renderer.wide.w) * 0.5f, ctx);
    p_vkCmdEndRenderPass(cb);
  }
  // Between batches the VRAM image rests as a transfer source.
  img_to(cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  vk_mark_work();
}

namespace {
// Runs once per pass and sets its whole state each time. ctx points at the pipeline handle in
// flush_geometry()'s frame, which is still alive because vk_flush_batch() calls back before it
// returns.
void geo_draw(VkCommandBuffer cb, int first, int count, float x_offset, float half_width, void *ctx) {
  const VkBatchState &b = g_vk_renderer.batch;
  p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, *static_cast<const VkPipeline *>(ctx));
  p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(vk_stencil_ref(b.geo_mask, b.geo_check)));
  const GeoPush push{vk_bias(), x_offset, half_width};
  p_vkCmdPushConstants(cb, g_vk_renderer.o.pl_geo, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof push, &push);
  p_vkCmdDraw(cb, uint32_t(count), 1, uint32_t(first), 0);
}
}  // namespace

void flush_geometry(void) {
  VkBatchState &b = g_vk_renderer.batch;
  VkObjects &o = g_vk_renderer.o;
  if (b.vcount == 0 || !o.ready) return;
  g_vk_renderer.perf_cur.geo++;
  VkPipeline pipe = get_pipeline(kPipeGeo, vk_blend_kind(b.geo_semi), vk_stencil_mode(b.geo_mask, b.geo_check), 0);
  // Without a pipeline no command buffer is requested, and the null handle makes vk_flush_batch()
  // discard the vertices.
  const VkCommandBuffer cb = pipe ? vk_work_cb() : VK_NULL_HANDLE;
  vk_flush_batch(cb, !b.geo_mirror_suppress, o.vbuf, b.vbase, b.vcount, geo_draw, &pipe);
  b.geo_mirror_suppress = 0;
  if (b.geo_bbox.valid) {
    // Clipped first, since the scissor keeps pixels outside the drawing area unchanged and those
    // need no packing. A triangle wholly outside the area marks nothing.
    DirtyRect r = b.geo_bbox;
    vk_clip_to_draw_area(r);
    if (r.valid) vk_merge_pack_dirty(r.x0, r.y0, r.x1, r.y1);
  }
  b.geo_bbox = DirtyRect{};
  b.gpu_dirty = 1;
}

}  // namespace qv::vk
