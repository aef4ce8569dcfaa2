// render/opengl/rt_exec/gl_rt_exec.cpp — the executor's dispatcher: every
// operation record of the ring, replayed on the render thread with the context
// current, as the same immediate operation GL_BACKEND would have run on the
// emulation thread; and the present records with their overlays. The ring's
// callback that chooses between them and frame generation's capture is
// rt_backend/gl_rt_lifecycle.cpp's gl_rth_exec.
//
// Arguments are read in place from the ring (payload words in the order
// gl_rt_record.cpp writes them); only the projected-triangle description is
// copied, into a stack record. Nothing here allocates, logs or locks.
#include <cstring>

#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/prims/gl_prim.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_exec/gl_rt_exec.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"
#include "render/opengl/wide_ops/gl_wide_ops.h"
#include "runtime/include/qv_assert.h"


namespace {

// Replays ring records on the render thread, with Words as the typed view over a record's 32-bit
// payload. rth_execute offers each opcode to execute_state, execute_draw and execute_wide in turn,
// then handles what they decline; present records go through rth_present_payload instead, which
// arms the overlays, presents and disarms them. The view holds just a pointer into the ring and
// checks no index, so the opcode alone decides how many words may be read. State set by one record
// stays in force for those after it, so ring order matters.
struct Words {
  const uint32_t *w;
  int i(int k) const { return int32_t(w[k]); }
  uint16_t u16(int k) const { return uint16_t(w[k]); }
  uint32_t u(int k) const { return w[k]; }
  // Reinterprets the bits instead of converting the number: the word 0x3F800000 gives 1.0, where a
  // cast would give 1065353216.
  float f(int k) const {
    float v;
    std::memcpy(&v, &w[k], sizeof v);
    return v;
  }
};

// Rows of a CPU-copy write on the render thread, for the hand-back.
void note_cpu_rows(int y, int h) {
  if (h <= 0) return;
  // Rows wrap at 512, so y -1 becomes 511. The wrap has to come before the range test below, which
  // assumes y is 0 to 511.
  y &= 511;
  // A span that runs past the last row is widened to all of VRAM instead of being split: y 500
  // with h 20 gives 520 and marks everything, while h 12 gives 512 and marks rows 500 to 511.
  if (y + h > 512)
    dirty_add(glrx.cpu_written, 0, 0, 1023, 511);
  else
    dirty_add(glrx.cpu_written, 0, y, 1023, y + h - 1);
}

// Word 0 selects the call and the rectangle sits in words 1 to 4. A copy passes words 5 and 6
// ahead of them, and an unlisted kind falls back to invalidating the rectangle.
void hd_note(const Words &a) {
  const int kind = a.i(0);
  switch (kind) {
    case 1: g_gpu_services.hd_track_upload(a.i(1), a.i(2), a.i(3), a.i(4)); break;
    case 2: g_gpu_services.hd_begin_upload(a.i(1), a.i(2), a.i(3), a.i(4)); break;
    case 3: g_gpu_services.hd_begin_copy(a.i(5), a.i(6), a.i(1), a.i(2), a.i(3), a.i(4)); break;
    case 4: g_gpu_services.hd_end_copy(); break;
    default: g_gpu_services.hd_invalidate(a.i(1), a.i(2), a.i(3), a.i(4)); break;
  }
}

// Drawing state: blend, mask bits, window, modulation, area and offset.
bool execute_state(int op, const Words &a) {
  // True means the opcode belongs to this group, not that anything changed; false lets execute try
  // the next group.
  switch (op) {
    case kOpSemi: GL_BACKEND.set_semi_transparency(a.i(0), a.i(1)); return true;
    case kOpMaskBits: glb_set_mask_bits(a.i(0), a.i(1)); return true;
    case kOpTexWindow: GL_BACKEND.set_texture_window(a.u(0)); return true;
    case kOpColorMod: GL_BACKEND.set_color_modulation(a.i(0), a.i(1), a.i(2), a.i(3)); return true;
    case kOpPrecise:
      GL_BACKEND.set_precise_triangle(a.i(0), a.i(1), a.i(2), a.i(3), a.i(4), a.i(5), a.i(6));
      return true;
    case kOpPerspective: GL_BACKEND.set_perspective_triangle(a.i(0), a.f(1), a.f(2), a.f(3)); return true;
    case kOpDrawArea: glb_set_draw_area(a.i(0), a.i(1), a.i(2), a.i(3)); return true;
    case kOpDrawOffset: glb_set_draw_offset(a.i(0), a.i(1)); return true;
    // These three values are only stored in glrx here; no backend call is made.
    case kOpMode:
      glrx.rths_flat_bd = a.i(0);
      glrx.rths_vp_w = a.i(1);
      glrx.rths_bg_full = a.i(2);
      return true;
    case kOpDepthTri: GL_BACKEND.set_depth_triangle(a.i(0), a.f(1), a.f(2), a.f(3)); return true;
    case kOpDither: gl_draw.dither_bit = a.i(0) != 0 ? 1 : 0; return true;
    default: return false;
  }
}

// Primitives and VRAM transfers.
bool execute_draw(int op, const Words &a, const void *payload, uint32_t bytes) {
  switch (op) {
    case kOpFill: glb_fill_rect(a.i(0), a.i(1), a.i(2), a.i(3), a.u16(4)); return true;
    case kOpCopy: glb_copy_rect(a.i(0), a.i(1), a.i(2), a.i(3), a.i(4), a.i(5)); return true;
    case kOpFlatTri: glb_draw_flat_triangle(a.i(0), a.i(1), a.i(2), a.i(3), a.i(4), a.i(5), a.u16(6)); return true;
    case kOpGouraudTri:
      glb_draw_gouraud_triangle(a.i(0), a.i(1), a.u16(2), a.i(3), a.i(4), a.u16(5), a.i(6), a.i(7), a.u16(8));
      return true;
    case kOpTexTri:
      glb_draw_textured_triangle(a.i(0), a.i(1), a.i(2), a.i(3), a.i(4), a.i(5), a.i(6), a.i(7), a.i(8), a.i(9),
                                 a.i(10), a.i(11), a.u16(12), a.u16(13), a.u16(14));
      return true;
    case kOpShadedTexTri:
      glb_draw_shaded_textured_triangle(a.i(0), a.i(1), a.i(2), a.i(3), a.u(4), a.i(5), a.i(6), a.i(7), a.i(8),
                                        a.u(9), a.i(10), a.i(11), a.i(12), a.i(13), a.u(14), a.u16(15), a.u16(16),
                                        a.u16(17), a.i(18));
      return true;
    case kOpFlatRect: glb_draw_flat_rect(a.i(0), a.i(1), a.i(2), a.i(3), a.u16(4)); return true;
    case kOpTexRect:
      glb_draw_textured_rect(a.i(0), a.i(1), a.i(2), a.i(3), a.i(4), a.i(5), a.u16(6), a.u16(7), a.u16(8));
      return true;
    case kOpTexRectScaled:
      glb_draw_textured_rect_scaled(a.i(0), a.i(1), a.i(2), a.i(3), a.i(4), a.i(5), a.i(6), a.i(7), a.u16(8),
                                    a.u16(9), a.u16(10));
      return true;
    case kOpLine: glb_draw_line(a.i(0), a.i(1), a.i(2), a.i(3), a.u16(4)); return true;
    case kOpShadedLine: glb_draw_shaded_line(a.i(0), a.i(1), a.u16(2), a.i(3), a.i(4), a.u16(5)); return true;
    case kOpVramWrite:
      glb_vram_write(a.i(0), a.i(1), a.u16(2));
      note_cpu_rows(a.i(1), 1);
      return true;
    case kOpTransferIn: {
      const int w = a.i(2), h = a.i(3);
      // The size must match exactly: four header words (16 bytes) plus 2 bytes per pixel, so 3 x 1
      // pixels need 22 bytes. Widening to 64 bits before multiplying keeps large sizes from
      // overflowing, and a mismatch is consumed without touching VRAM.
      const bool pixels = w > 0 && h > 0 && uint64_t(bytes) == 16 + 2 * uint64_t(w) * uint64_t(h);
      if (!pixels) return true;
      glb_vram_transfer_in(a.i(0), a.i(1), w, h, reinterpret_cast<const uint16_t *>(a.w + 4));
      // 512 rows already cover the whole height; the cap also keeps y + h in note_cpu_rows within
      // int range.
      note_cpu_rows(a.i(1), h > 512 ? 512 : h);
      return true;
    }
    case kOpProjected: {
      GlProjectedVertex tri[3];
      QV_ASSERT_HOT(bytes == sizeof tri + 6 * sizeof(uint32_t));  // the record gl_projected.cpp writes
      std::memcpy(tri, payload, sizeof tri);
      // The six trailing words start right after the three vertices, so b's index 0 is the first
      // word past tri.
      const Words b{a.w + sizeof tri / 4};
      gl_renderer_draw_projected_triangle(tri, b.u16(0), b.u16(1), b.u16(2), b.i(3), b.i(4), b.i(5));
      return true;
    }
    default: return false;
  }
}

// The native-wide surfaces.
bool execute_wide(int op, const Words &a) {
  switch (op) {
    case kOpWideConfigure:
      if (gl_renderer.raster_ok) gl_wide_op_configure(a.i(0), a.i(1));
      return true;
    case kOpWideView: gl_wide_op_set_view(a.i(0), a.i(1), a.i(2), a.i(3)); return true;
    case kOpWideTarget:
      // Without raster_ok a target request turns into a disable, so no earlier target stays
      // selected.
      if (gl_renderer.raster_ok)
        gl_wide_op_set_target(a.i(0));
      else
        gl_wide_op_disable_target();
      return true;
    case kOpWideDisable: gl_wide_op_disable_target(); return true;
    case kOpWideClear: gl_wide_op_clear(a.i(0), a.i(1), a.i(2), a.u16(3)); return true;
    case kOpWideClearMargins: gl_wide_op_clear_margins(a.i(0), a.i(1), a.i(2), a.u16(3), a.i(4)); return true;
    case kOpWideRecovery: gl_renderer_note_wide_triangle_recovery(a.i(0)); return true;
    case kOpWideFeedback:
      gl_wide_op_feedback_rect(a.i(0), a.i(1), a.i(2), a.i(3), a.i(4), a.i(5), a.i(6), a.i(7), a.i(8), a.i(9),
                               a.i(10), a.i(11));
      return true;
    default: return false;
  }
}

void execute(int op, const void *payload, uint32_t bytes) {
  const Words a{static_cast<const uint32_t *>(payload)};
  // The first group that claims the opcode ends the search; the switch below sees only what all
  // three declined.
  if (execute_state(op, a) || execute_draw(op, a, payload, bytes) || execute_wide(op, a)) return;
  switch (op) {
    case kOpInterpSuspend: gl_renderer_set_interpolation_suspended(a.i(0)); break;
    case kOpPeek: {
      uint64_t dst = 0;
      // The destination address travels as 64 bits in words 4 and 5. It is copied out because the
      // payload is only known to be word-aligned, and the buffer it names must still exist when
      // this record runs.
      std::memcpy(&dst, a.w + 4, sizeof dst);
      gl_renderer_fbo_peek(a.i(0), a.i(1), a.i(2), a.i(3), reinterpret_cast<uint16_t *>(uintptr_t(dst)));
      break;
    }
    case kOpScaleStep:
      for (int k = 0; k < 5; ++k) glrx.dyn_rth_disp[k] = a.i(1 + k);
      // The flag is up only while dyn_apply runs, so the five display values of this record can't
      // be taken for current ones later.
      glrx.dyn_rth_disp_valid = 1;
      dyn_apply(a.i(0));
      glrx.dyn_rth_disp_valid = 0;
      break;
    case kOpHdNote: hd_note(a); break;
    default: break;  // present records (rth_present_payload), 35, the frame-generation source outside capture, and unknown opcodes
  }
}
}  // namespace

void rth_execute(int op, const void *payload, uint32_t bytes) { execute(op, payload, bytes); }

int rth_present_stale(void) {
  // While the emulation runs two or more frames ahead, every other present
  // is dropped, never two in a row.
  if (rt_frames_ahead() >= 2 && !glrx.skipped_last) {
    ++glrx.rth_presents_stale;
    glrx.skipped_last = 1;
    return 1;
  }
  glrx.skipped_last = 0;
  return 0;
}

void rth_arm_overlays(const void *record) {
  GlRtPresentRecord r;
  std::memcpy(&r, record, sizeof r);
  GlRtOverlaySet &ov = glrx.rth_ov;
  // Clearing the whole set first leaves no plane pointer or size from an earlier record for
  // overlays whose mask bit is unset.
  ov = GlRtOverlaySet{};
  ov.active = 1;
  ov.needs_present = r.needs_present;
  ov.slide = r.slide;
  ov.clock_valid = r.clock_valid;
  ov.frame_cycles = r.frame_cycles;
  ov.guest_cycle = r.guest_cycle;
  ov.host_frame = r.host_frame;
  // Planes lie packed behind the record in index order, and only those with a mask bit take space.
  // The pointers refer to the record itself, so its memory must stay intact until the overlays are
  // drawn.
  const uint8_t *at = static_cast<const uint8_t *>(record) + sizeof r;
  for (int i = 0; i < kRtOverlays; ++i) {
    if (!(r.mask & (1u << i))) continue;
    QV_ASSERT_HOT(r.w[i] >= 1 && r.h[i] >= 1);  // the writer sets a mask bit only for a whole image
    ov.px[i] = reinterpret_cast<const uint32_t *>(at);
    ov.w[i] = r.w[i];
    ov.h[i] = r.h[i];
    // Four bytes per pixel: a 320 x 240 plane moves the cursor on by 307200 bytes.
    at += size_t(r.w[i]) * size_t(r.h[i]) * 4;
  }
}

void rth_present_payload(int opcode, const void *record) {
  GlRtPresentRecord r;
  std::memcpy(&r, record, sizeof r);
  GlRtOverlaySet &ov = glrx.rth_ov;
  rth_arm_overlays(record);
  if (opcode == kOpPresentVramRec)
    present_vram_impl(r.args[0], r.args[1], r.args[2], r.args[3], r.args[4], r.args[5]);
  else
    present_wide_fbo_impl(r.args[0], r.args[1], r.args[2], r.args[3]);
  // A pending scale step waits until the presenter has finished with the current surfaces, and is
  // applied only where no running render thread owns the context elsewhere.
  if (!rt_running() || rt_on_render_thread() || rt_held()) gl_dyn_apply_pending();
  // Disarmed once presented, because the plane pointers lead into a record whose space may be
  // reused.
  ov.active = 0;
}
