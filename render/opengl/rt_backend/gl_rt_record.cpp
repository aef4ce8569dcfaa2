// render/opengl/rt_backend/gl_rt_record.cpp — GL_RT_BACKEND, the recording
// form of the OpenGL renderer's backend table, used while the render thread
// runs.
//
// Index: the recording test and the acquire bracket; record writing; the
// table's operations (state, drawing, VRAM, queries, native-wide mirrors);
// present records; the mirrors' loading.
//
// Each operation either records itself into the ring for the render thread,
// takes the context here first and runs the immediate operation (those
// whose result the caller needs now), answers from a mirror, or, whenever
// recording is not possible, runs exactly what the same slot of GL_BACKEND
// runs. Every payload field is a little-endian 32-bit word: 16-bit
// arguments zero-extended, floats as their IEEE single-precision bits.
//
// Emulation thread only: on the render thread the recording test fails at
// its second condition, so a replayed slot runs immediately there.
#include <cstring>

#include "gpu/gpu_backend.h"
#include "gpu/gpu_display24.h"
#include "gpu/gpu_services.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hd/gl_hd.h"
#include "render/opengl/prims/gl_prim.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/rt_backend/gl_rt.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"
#include "render/opengl/wide_ops/gl_wide_ops.h"
#include "runtime/include/qv_assert.h"
#include "state/rewind/psx_rewind.h"


namespace {

// ---- record writing ----
inline uint32_t word(int v) { return uint32_t(v); }
inline uint32_t word(uint32_t v) { return v; }
inline uint32_t word(uint16_t v) { return v; }
// Copying the bits keeps the fraction: 0.5f travels as 0x3F000000, where a plain cast to uint32_t
// would send 0.
inline uint32_t word(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Packs the arguments in call order, one word each, with the overload of word() chosen by argument
// type. Argument order is therefore the payload layout, and adding or moving one changes what the
// replay of that opcode must read. A fill has five arguments and so takes 20 bytes. Returns false,
// with nothing committed, when the ring hands out no payload.
template <typename... Args>
bool record(int opcode, int flags, Args... args) {
  const uint32_t words[] = {word(args)...};
  void *payload = rt_cmd_begin(opcode, flags, sizeof words);
  if (!payload) return false;
  std::memcpy(payload, words, sizeof words);
  rt_cmd_commit();
  return true;
}

// The second test is asked only once the first has passed. The getters that answer from mirrors
// use rt_can_record() alone.
bool recording() { return rt_can_record() && rth_record_mode(); }

// ---- state ----
void rtb_set_scale(int scale) {
  rth_bracket("set_scale");
  GL_BACKEND.set_scale(scale);
}
// While recording is possible the mirror answers, so asking for the scale costs no acquire.
// Otherwise the renderer's own field is read directly.
int rtb_scale(void) { return rt_can_record() ? glrt.rthm_scale : gl_renderer.out_scale; }
void rtb_set_texture_filter(int mode) {
  rth_bracket("texture_filter");
  GL_BACKEND.set_texture_filter(mode);
}
int rtb_texture_filter(void) { return GL_BACKEND.texture_filter(); }
void rtb_set_semi_transparency(int enabled, int mode) {
  if (!recording()) return GL_BACKEND.set_semi_transparency(enabled, mode);
  record(kOpSemi, 0, enabled, mode);
}
void rtb_set_mask_bits(int set_bit, int check_bit) {
  if (!recording()) return glb_set_mask_bits(set_bit, check_bit);
  record(kOpMaskBits, 0, set_bit, check_bit);
}
void rtb_set_texture_window(uint32_t window) {
  if (!recording()) return GL_BACKEND.set_texture_window(window);
  record(kOpTexWindow, 0, window);
}
void rtb_set_color_modulation(int r, int g, int b, int raw) {
  if (!recording()) return GL_BACKEND.set_color_modulation(r, g, b, raw);
  record(kOpColorMod, 0, r, g, b, raw);
}
void rtb_set_precise_triangle(int enable, int x0, int y0, int x1, int y1, int x2, int y2) {
  if (!recording()) return GL_BACKEND.set_precise_triangle(enable, x0, y0, x1, y1, x2, y2);
  record(kOpPrecise, 0, enable, x0, y0, x1, y1, x2, y2);
}
void rtb_set_perspective_triangle(int enable, float q0, float q1, float q2) {
  if (!recording()) return GL_BACKEND.set_perspective_triangle(enable, q0, q1, q2);
  // Mixed types share one record: enable goes as an integer word and the three factors as float
  // bits, so a q0 of 1.0f is stored as 0x3F800000.
  record(kOpPerspective, 0, enable, q0, q1, q2);
}
void rtb_set_dither(int on) {
  if (!recording()) return GL_BACKEND.set_dither(on);
  // Normalised to 0 or 1 before recording, so a setting of 4 is replayed as 1. The immediate path
  // passes the caller's value on unchanged.
  record(kOpDither, 0, on != 0 ? 1 : 0);
}
void rtb_set_depth_triangle(int enable, float z0, float z1, float z2) {
  if (!recording()) return GL_BACKEND.set_depth_triangle(enable, z0, z1, z2);
  record(kOpDepthTri, 0, enable, z0, z1, z2);
}

// ---- drawing ----
void rtb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
  if (!recording()) return glb_fill_rect(x, y, w, h, colour);
  record(kOpFill, 0, x, y, w, h, colour);
}
void rtb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
  if (!recording()) return glb_copy_rect(sx, sy, dx, dy, w, h);
  record(kOpCopy, 0, sx, sy, dx, dy, w, h);
}
void rtb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
  if (!recording()) return glb_draw_flat_triangle(x0, y0, x1, y1, x2, y2, c);
  // The class goes into the record's flags, not its payload. It is worked out here, at record
  // time, so the record carries the class the primitive had when it was issued and not whatever
  // holds at replay. The fill and copy records above pass 0 instead.
  record(kOpFlatTri, rth_prim_class(), x0, y0, x1, y1, x2, y2, c);
}
void rtb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2) {
  if (!recording()) return glb_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
  record(kOpGouraudTri, rth_prim_class(), x0, y0, c0, x1, y1, c1, x2, y2, c2);
}
void rtb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
  if (!recording())
    return glb_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
  record(kOpTexTri, rth_prim_class(), x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
}
void rtb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t texpage, int raw) {
  if (!recording())
    return glb_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x,
                                             clut_y, texpage, raw);
  // The longest of the drawing records: three vertices of five words each plus four shared words
  // make 19 words, or 76 bytes.
  record(kOpShadedTexTri, rth_prim_class(), x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x,
         clut_y, texpage, raw);
}
void rtb_draw_flat_rect(int x, int y, int w, int h, uint16_t c) {
  if (!recording()) return glb_draw_flat_rect(x, y, w, h, c);
  record(kOpFlatRect, rth_prim_class(), x, y, w, h, c);
}
void rtb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage) {
  if (!recording()) return glb_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage);
  record(kOpTexRect, rth_prim_class(), x, y, w, h, u, v, clut_x, clut_y, texpage);
}
void rtb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage) {
  if (!recording()) return glb_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
  record(kOpTexRectScaled, rth_prim_class(), x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
}
void rtb_draw_line(int x0, int y0, int x1, int y1, uint16_t c) {
  if (!recording()) return glb_draw_line(x0, y0, x1, y1, c);
  record(kOpLine, rth_prim_class(), x0, y0, x1, y1, c);
}
void rtb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  if (!recording()) return glb_draw_shaded_line(x0, y0, c0, x1, y1, c1);
  record(kOpShadedLine, rth_prim_class(), x0, y0, c0, x1, y1, c1);
}

// ---- VRAM and scan-outs: answers are needed now ----
int rtb_render_display(uint32_t *out, int pitch_bytes, int x, int y, int w, int h) {
  rth_bracket("render_display");
  // The pixels go straight into the caller's buffer and the result is returned at once, so this
  // cannot be left for a later replay.
  return glb_render_display(out, pitch_bytes, x, y, w, h);
}
int rtb_render_display_hires(uint32_t *out, int pitch_bytes, int x, int y, int w, int h) {
  rth_bracket("render_display_hires");
  return glb_render_display_hires(out, pitch_bytes, x, y, w, h);
}
int rtb_render_wide_display(uint32_t *out, int pitch_bytes, int base, int y, int h) {
  rth_bracket("render_wide_display");
  return glb_render_wide_display(out, pitch_bytes, base, y, h);
}
int rtb_wide_dump_full(uint32_t *out, int max_pixels, int *out_w, int *out_h, int base) {
  rth_bracket("wide_dump_full");
  return glb_wide_dump_full(out, max_pixels, out_w, out_h, base);
}
void rtb_vram_write(int x, int y, uint16_t pixel) {
  if (!recording()) return glb_vram_write(x, y, pixel);
  record(kOpVramWrite, 0, x, y, pixel);
}
uint16_t rtb_vram_read(int x, int y) {
  rth_bracket("vram_read");
  return glb_vram_read(x, y);
}
// Records an upload with its pixels copied into the payload, so src need not outlive the call. The
// layout is four header words followed by the 16-bit pixels: a 64 by 32 upload takes 16 + 2 * 2048
// = 4112 bytes. If no payload can be had, the context is taken here and the upload runs
// immediately.
void rtb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src) {
  if (recording()) {
    // An empty rectangle or a null source still makes a record, but of the 16-byte header alone.
    // Both the size computation and the copy below depend on this flag, so they must agree on it.
    const bool pixels = w > 0 && h > 0 && src;
    // Each factor is widened before multiplying, because 65536 by 65536 would overflow a 32-bit
    // product.
    const uint64_t words = pixels ? uint64_t(w) * uint64_t(h) : 0;
    // No transfer the GPU makes comes near this; a larger one is refused
    // like any record above half the ring.
    const uint64_t bytes = 16 + 2 * words;
    // The bound is checked on the 64-bit size, since the cast to uint32_t would otherwise wrap a
    // huge upload into a small reservation that the copy then overruns.
    void *payload = bytes <= 0xFFFFFFF0u ? rt_cmd_begin(kOpTransferIn, 0, uint32_t(bytes)) : nullptr;
    if (payload) {
      const uint32_t head[4] = {word(x), word(y), word(w), word(h)};
      std::memcpy(payload, head, sizeof head);
      if (pixels) std::memcpy(static_cast<uint8_t *>(payload) + sizeof head, src, size_t(words) * 2);
      rt_cmd_commit();
      return;
    }
    // The immediate upload below needs the context on this thread, and the acquire must come
    // before it.
    rth_bracket("oversize_upload");
  }
  glb_vram_transfer_in(x, y, w, h, src);
}
void rtb_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst) {
  rth_bracket("vram_transfer_out");
  glb_vram_transfer_out(x, y, w, h, dst);
}

// ---- drawing area and offset ----
void rtb_set_draw_area(int x1, int y1, int x2, int y2) {
  // The mirror is updated before the recording test, so it holds the newest area whichever path is
  // taken and a later rtb_get_draw_area can answer without an acquire.
  glrt.rthm_area[0] = x1;
  glrt.rthm_area[1] = y1;
  glrt.rthm_area[2] = x2;
  glrt.rthm_area[3] = y2;
  if (!recording()) return glb_set_draw_area(x1, y1, x2, y2);
  record(kOpDrawArea, 0, x1, y1, x2, y2);
}
void rtb_get_draw_area(int *x1, int *y1, int *x2, int *y2) {
  // When the mirror answers, it gives the last area set on this side, even if the record that
  // carries it has not been replayed yet. None of the four pointers may be null on that path.
  if (!rt_can_record()) return GL_BACKEND.get_draw_area(x1, y1, x2, y2);
  *x1 = glrt.rthm_area[0];
  *y1 = glrt.rthm_area[1];
  *x2 = glrt.rthm_area[2];
  *y2 = glrt.rthm_area[3];
}
void rtb_set_draw_offset(int x, int y) {
  if (!recording()) return glb_set_draw_offset(x, y);
  record(kOpDrawOffset, 0, x, y);
}

// ---- HD-texture notes and the upload window ----
void hd_note_now(int kind, int a, int b, int c, int d, int e, int f) {
  switch (kind) {
    case 1: g_gpu_services.hd_track_upload(a, b, c, d); break;
    case 2: g_gpu_services.hd_begin_upload(a, b, c, d); break;
    // The argument order changes here: e and f go first, then a to d. A note of kind 3 with a to f
    // equal to 1 to 6 calls hd_begin_copy(5, 6, 1, 2, 3, 4).
    case 3: g_gpu_services.hd_begin_copy(e, f, a, b, c, d); break;
    case 4: g_gpu_services.hd_end_copy(); break;
    // Every kind other than 1 to 4 lands here, including 0, and is handled as an invalidation of a
    // to d.
    default: g_gpu_services.hd_invalidate(a, b, c, d); break;
  }
}
void rtb_hd_texture_note(int kind, int a, int b, int c, int d, int e, int f) {
  if (!recording()) return hd_note_now(kind, a, b, c, d, e, f);
  // All seven words are sent for every kind, even kind 4, which uses none of the others. This
  // keeps a single payload layout for the opcode.
  record(kOpHdNote, 0, kind, a, b, c, d, e, f);
}
void rtb_vram_upload_open(int open) {
  glrt.rth_a0_open = open;
  if (open && gl_coherence.hd_native_authority) rth_bracket("hd_upload");
  // A pending authority change is applied when the upload window closes, after the open flag has
  // been cleared. rtb_init does the same after it resets that flag.
  if (!open && gl_hd_authority_pending()) gl_hd_apply_pending_authority();
}

// Points the drawing state and the software renderer at vram. With the render thread running, the
// context is taken first unless this already is that thread, and vram becomes the public array
// that later brackets switch back to.
void rtb_init(uint16_t *vram) {
  if (gl_rt_shared.running) {
    if (!rt_on_render_thread()) rth_bracket("init");
    glrt.rth_vram_pub = vram;
  }
  gl_draw.vram = vram;
  glrt.rth_a0_open = 0;
  sw_renderer_init(vram);
  if (gl_hd_authority_pending()) gl_hd_apply_pending_authority();
  // The lines above have just selected the public array. If the render thread is running and the
  // context is not held, the private array has to be selected again; while it is held, the public
  // one stays in use, as after a bracket.
  if (gl_rt_shared.running && !rt_held() && glrt.rth_vram_priv) rth_use_vram(glrt.rth_vram_priv);
}

// ---- native-wide mirrors ----
// Would a wide surface of the mirrored width fail the driver's edge limit?
bool wide_too_large() {
  // Takes the larger of the mirrored scale and the allocation scale, so the test covers the bigger
  // of the two surfaces.
  const int s = glrt.rthm_scale > gl_renderer.dyn_alloc_scale ? glrt.rthm_scale : gl_renderer.dyn_alloc_scale;
  const int64_t limit = gl_renderer.gl_max_dim;
  // A limit of 0 or less counts as no limit. Otherwise both the width and the fixed 512 edge must
  // fit once scaled. With a limit of 16384 and a width of 640, scale 16 needs 10240 and fits,
  // while scale 32 needs 20480 and fails. The 64-bit products cannot overflow.
  return limit > 0 && (limit < int64_t(glrt.rthm_wide_w) * s || limit < int64_t(512) * s);
}
// Takes the first slot marked -1 and returns false when none is left. It does not look for the key
// among the taken slots, so callers check rthm_slot_of first; otherwise one key could fill two
// slots.
bool mirror_claim(int key) {
  for (int &b : glrt.rthm_base)
    if (b == -1) {
      b = key;
      return true;
    }
  return false;
}
void mirror_free_all() {
  for (int &b : glrt.rthm_base) b = -1;
}
// Claims a slot for a clear that names a key not yet mirrored. Nothing is claimed without a usable
// raster path, with no wide width set, or when the surface would be too large. A margin clear also
// needs a positive offset. A full table is left unchanged.
void mirror_claim_for_clear(int key, bool margins) {
  if (!gl_renderer.raster_ok || gl_ws_ablate() == 1 || glrt.rthm_wide_w <= 0) return;
  if (margins && glrt.rthm_wide_off <= 0) return;
  if (rthm_slot_of(key) >= 0 || wide_too_large()) return;
  mirror_claim(key);
}
}  // namespace

// Updates the mirrors first, then records or runs the change. A new width frees every slot,
// because surfaces of the old width no longer count; repeating the same width keeps the slots and
// the current flag and changes only the offset.
void rtb_wide_configure(int width, int offset) {
  if (gl_renderer.raster_ok) {
    if (width < 1) {
      glrt.rthm_cur = 0;
      glrt.rthm_wide_w = 0;
      mirror_free_all();
      // This changes the argument itself, so the mirror, the record and the immediate call all get
      // 0. Configuring (0, 40) is passed on as (0, 0).
      offset = 0;
    } else if (width != glrt.rthm_wide_w) {
      glrt.rthm_cur = 0;
      glrt.rthm_wide_w = width;
      mirror_free_all();
    }
    glrt.rthm_wide_off = offset;
  }
  if (!recording()) return gl_wide_op_configure(width, offset);
  record(kOpWideConfigure, 0, width, offset);
}
void rtb_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
  if (!recording()) return gl_wide_op_set_view(enabled, shift, pad_left, pad_right);
  record(kOpWideView, 0, enabled, shift, pad_left, pad_right);
}
void rtb_wide_set_target(int key) {
  if (gl_renderer.raster_ok) {
    int current = 0;
    // The order of the tests matters: a key that already has a slot is current at once, and a slot
    // is claimed only for a new key whose surface fits. If no slot is free the result is 0.
    if (glrt.rthm_wide_w >= 1) current = rthm_slot_of(key) >= 0 || (!wide_too_large() && mirror_claim(key));
    glrt.rthm_cur = current;
  } else {
    glrt.rthm_cur = 0;
  }
  if (!recording()) return gl_wide_op_set_target(key);
  record(kOpWideTarget, 0, key);
}
void rtb_wide_disable_target(void) {
  // Only the current flag is cleared. The slots stay claimed, so setting one of their keys again
  // finds it without a new claim.
  glrt.rthm_cur = 0;
  if (!recording()) return gl_wide_op_disable_target();
  // The 0 is filler: record() builds an array from its arguments, and C++ does not allow an empty
  // one.
  record(kOpWideDisable, 0, 0);
}
void rtb_wide_clear(int key, int y, int h, uint16_t colour) {
  // Done before the recording test so that the slot table stays in step on both paths.
  mirror_claim_for_clear(key, false);
  if (!recording()) return gl_wide_op_clear(key, y, h, colour);
  record(kOpWideClear, 0, key, y, h, colour);
}
void rtb_wide_clear_margins(int key, int y, int h, uint16_t colour, int sides) {
  mirror_claim_for_clear(key, true);
  if (!recording()) return gl_wide_op_clear_margins(key, y, h, colour, sides);
  record(kOpWideClearMargins, 0, key, y, h, colour, sides);
}
void rtb_wide_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g,
                            int b, int raw, int semi_mode) {
  if (!recording()) return gl_wide_op_feedback_rect(src_base, src_x, src_y, dst_x, dst_y, w, h, r, g, b, raw, semi_mode);
  record(kOpWideFeedback, 0, src_base, src_x, src_y, dst_x, dst_y, w, h, r, g, b, raw, semi_mode);
}

// ---- the recording test and the bracket ----



int rth_prim_class(void) {
  // Class 0 means that no wide width is mirrored or the backdrop stretch is off. Every other
  // result has bit 0 set.
  if (glrt.rthm_wide_w <= 0 || !gl_ws_backdrop_stretch_on()) return 0;
  // In phase mode the backdrop value sits in bits 2 and 3 and bit 1 stays clear: a value of 2
  // gives 1 | (2 << 2) = 9.
  if (gl_ws_backdrop_phase_mode()) return 1 | ((gl_ws_prim_backdrop() & 3) << 2);
  // Outside phase mode bit 1 marks a tagged primitive, giving 3, or 1 for an untagged one.
  return gl_ws_prim_tagged() ? 3 : 1;
}

// Does nothing without a running render thread, on that thread itself, or when the context is
// already held, so brackets may be nested freely. The order is fixed: acquire, then bring the
// public array up to date, then select it. Selecting it before the rows are published would expose
// old contents.
static void bracket(const char *reason, bool publish_private) {
  if (!gl_rt_shared.running || rt_on_render_thread() || rt_held()) return;
  rt_acquire(reason);
  if (publish_private)
    rth_publish_private_rows();
  else
    dirty_empty(glrx.cpu_written);
  rth_use_vram(glrt.rth_vram_pub);
}
void rth_bracket(const char *reason) { bracket(reason, true); }
void rth_bracket_keep_public(const char *reason) { bracket(reason, false); }


// ---- present records ----

int rth_record_present(int opcode, const int *args, int count) {
  // Builds one payload from a fixed record followed by the pixels of the overlays present, in slot
  // order. Returns 1 once it is committed and 0 if the ring refuses it.
  const GlHostHooks &h = g_gl_host_hooks;
  // The position in this list is the overlay's slot and its bit in the mask. The replay side
  // relies on the same order, so entries must not be rearranged on one side alone.
  int (*const sources[kRtOverlays])(const uint32_t **, int *, int *) = {h.osd_image, h.osd_volume_image,
                                                                        psx_rewind_overlay_image,
                                                                        h.menu_overlay_image};
  // Zeroed, so absent overlays have size 0 and arguments the caller did not supply read as 0.
  GlRtPresentRecord rec{};
  const uint32_t *px[kRtOverlays] = {};
  uint64_t pixel_bytes = 0;
  for (int i = 0; i < kRtOverlays; ++i) {
    int w = 0, hgt = 0;
    // An overlay is left out when its hook is missing, reports nothing, gives no pixels or has an
    // empty size. The pointer may have been set even so, which is why the copy loop tests the mask
    // and not px.
    if (!sources[i] || !sources[i](&px[i], &w, &hgt) || !px[i] || w < 1 || hgt < 1) continue;
    rec.mask |= 1u << i;
    rec.w[i] = w;
    rec.h[i] = hgt;
    pixel_bytes += uint64_t(w) * uint64_t(hgt) * 4;
  }
  rec.needs_present = h.osd_needs_present ? uint32_t(h.osd_needs_present()) : 0;
  rec.slide = psx_rewind_slide();
  // Arguments beyond kRtPresentArgs are dropped.
  for (int i = 0; i < count && i < kRtPresentArgs; ++i) rec.args[i] = args[i];
  uint64_t frame_cycles = 0;
  rec.clock_valid = h.guest_clock && h.guest_clock(&rec.guest_cycle, &frame_cycles) ? 1 : 0;
  rec.frame_cycles = uint32_t(frame_cycles);
  rec.host_frame = h.host_frame ? h.host_frame() : 0;
  const uint64_t bytes = sizeof rec + pixel_bytes;
  uint8_t *payload =
      bytes <= 0xFFFFFFF0u ? static_cast<uint8_t *>(rt_cmd_begin(opcode, 0, uint32_t(bytes))) : nullptr;
  // Leaving here skips the hook, the gate snapshot and the counter below, so a refused present
  // does not count as done.
  if (!payload) return 0;
  std::memcpy(payload, &rec, sizeof rec);
  uint8_t *at = payload + sizeof rec;
  for (int i = 0; i < kRtOverlays; ++i) {
    if (!(rec.mask & (1u << i))) continue;
    // The same sizes that made up pixel_bytes: overlays of 100 by 20 and 50 by 10 take 8000 and
    // 2000 bytes, and the second starts right after the first.
    const size_t n = size_t(rec.w[i]) * size_t(rec.h[i]) * 4;
    std::memcpy(at, px[i], n);
    at += n;
  }
  QV_ASSERT(at == payload + bytes);  // the overlays fill the payload reserved for them
  rt_cmd_commit();
  // Called only after the commit, when the overlay pixels are already copied into the ring.
  if (h.osd_present_done) h.osd_present_done();
  gl_ws_gate_frame_snapshot();
  ++glrt.rth_presents;
  return 1;
}

// Seeds the mirrors from the renderer's real state; from then on the operations above keep them
// current as they record. It reads fields that replayed operations change, so it must not run
// while the render thread is replaying.
void rth_load_mirrors(int at_start) {
  glrt.rthm_scale = gl_renderer.out_scale;
  // A slot without a framebuffer is loaded as -1, the mark mirror_claim looks for, whatever base
  // value it still holds.
  for (int i = 0; i < 4; ++i) glrt.rthm_base[i] = gl_wide.fbo[i] ? gl_wide.base[i] : -1;
  glrt.rthm_wide_w = gl_wide.w;
  glrt.rthm_wide_off = gl_wide.off;
  glrt.rthm_cur = gl_wide_target_current() ? 1 : 0;
  glrt.rthm_area[0] = gl_coherence.area_x1;
  glrt.rthm_area[1] = gl_coherence.area_y1;
  glrt.rthm_area[2] = gl_coherence.area_x2;
  glrt.rthm_area[3] = gl_coherence.area_y2;
  // Reset to -1 only at the start; a later reload keeps the values they have.
  if (at_start) glrt.rthe_flat_bd = glrt.rthe_vp_w = glrt.rthe_bg_full = -1;
}

// The entries are matched to the struct's members by position. Swapping two with the same
// signature, such as the two display reads, would still compile, so the order must follow
// GpuRenderBackend exactly.
extern "C" const GpuRenderBackend GL_RT_BACKEND = {
    "opengl",
    rtb_init,                           //  1
    rtb_set_scale,                      //  2
    rtb_scale,                          //  3
    rtb_set_texture_filter,             //  4
    rtb_texture_filter,                 //  5
    rtb_set_semi_transparency,          //  6
    rtb_set_mask_bits,                  //  7
    rtb_set_texture_window,             //  8
    rtb_set_color_modulation,           //  9
    rtb_set_precise_triangle,           // 10
    rtb_set_perspective_triangle,       // 11
    rtb_set_dither,                     // 12
    rtb_fill_rect,                      // 13
    rtb_copy_rect,                      // 14
    rtb_draw_flat_triangle,             // 15
    rtb_draw_gouraud_triangle,          // 16
    rtb_draw_textured_triangle,         // 17
    rtb_draw_shaded_textured_triangle,  // 18
    rtb_draw_flat_rect,                 // 19
    rtb_draw_textured_rect,             // 20
    rtb_draw_textured_rect_scaled,      // 21
    rtb_draw_line,                      // 22
    rtb_draw_shaded_line,               // 23
    rtb_render_display,                 // 24
    rtb_render_display_hires,           // 25
    rtb_vram_write,                     // 26
    rtb_vram_read,                      // 27
    rtb_vram_transfer_in,               // 28
    rtb_vram_transfer_out,              // 29
    rtb_set_draw_area,                  // 30
    rtb_get_draw_area,                  // 31
    rtb_set_draw_offset,                // 32
    rtb_wide_configure,                 // 33
    rtb_wide_set_view,                  // 34
    rtb_wide_set_target,                // 35
    rtb_wide_disable_target,            // 36
    rtb_wide_clear,                     // 37
    rtb_wide_clear_margins,             // 38
    rtb_render_wide_display,            // 39
    rtb_wide_dump_full,                 // 40
    rtb_set_depth_triangle,             // 41
    rtb_hd_texture_note,                // 42
    rtb_vram_upload_open,               // 43
    rtb_wide_feedback_rect,             // 44
};
