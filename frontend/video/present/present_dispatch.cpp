// frontend/video/present/present_dispatch.cpp — frame presentation dispatch.
#include "frontend/video/present/present_dispatch.h"

#include <algorithm>

#include "devices/mdec/mdec.h"
#include "frontend/frontend_state.h"
#include "frontend/netplay_frame/netplay_frame_rules.h"
#include "frontend/netplay_frame/netplay_frame_steps.h"
#include "frontend/session_globals.h"
#include "frontend/video/present/present_rules.h"
#include "frontend/video/present/smooth60.h"
#include "frontend/video/present/sw_present.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_display24.h"
#include "gpu/gpu_widescreen.h"
#include "runtime/include/qv_assert.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/widescreen/widescreen_projection.h"
#include "state/netplay/psx_netplay.h"

namespace {
// Sends the guest's current display to the active renderer. present_dispatch_frame first honours
// the holds and blanks a disabled or empty display, then chooses between 4:3, wide and canonical
// output and sizes the pixel buffer. OpenGL and Vulkan present from their own images where they
// can; the rest goes to cpu_scanout, which fills sdl_pixel_buf and hands it to OpenGL or the
// software presenter. The present ring record is committed before the picture goes out, and
// cpu_scanout corrects it when a wide scan-out falls back.
enum : uint8_t { kPathBlank = 0, kPathNative43 = 1, kPathWide = 2, kPathCanonical = 3 };

// Clamps instead of wrapping: -1 becomes 0 and 70000 becomes 65535.
uint16_t u16(int v) { return uint16_t(std::clamp(v, 0, 0xFFFF)); }

// Detects the start of a 24-bit movie: MDEC activity that follows a gap sets s_d24_cutover_blank
// to 2, once. A frame that is not 24-bit counts as a gap and also cancels a blank still pending.
void track_depth24_movie(bool depth24) {
  if (!depth24) {
    s_d24_prev_mdec = 0;
    s_d24_cutover_blank = 0;
    s_d24_saw_gap = 1;
    return;
  }
  const int recent = mdec_recently_active(3) ? 1 : 0;
  // The gap uses a longer window (30) than the activity test (3), so a movie that pauses briefly
  // and goes on is not taken for a new one.
  if (!mdec_recently_active(30)) s_d24_saw_gap = 1;
  if (recent && s_d24_saw_gap && !s_d24_prev_mdec) {
    s_d24_cutover_blank = 2;
    s_d24_saw_gap = 0;
  }
  s_d24_prev_mdec = recent;
}

// The part of the picture this player is shown (a netplay local view or
// split half; the whole picture without a session).
NetplayPresentView netplay_view_of(const GpuDisplayInfo &info, int lines) {
  NetplayViewFacts f;
  f.display_w = info.width;
  f.lines = lines;
  f.local_view = psx_netplay_local_view(info.width, info.height, &f.view_x, &f.view_y, &f.view_w, &f.view_h) != 0;
  f.split_layout = g_frontend.netplay_local_viewport == 1;
  f.session_active = psx_netplay_active() != 0;
  // The split facts are queried only when the split layout and a session are both on; otherwise
  // they keep their defaults.
  if (f.split_layout && f.session_active) {
    f.split_frame = gpu_last_frame_vertical_split_screen() != 0;
    f.local_port = psx_netplay_local_port();
  }
  return netplay_present_view(f);
}

// Scans the picture out on the CPU into the pixel buffer and presents it
// (software backend, or OpenGL without its own framebuffer present).
void cpu_scanout(const GpuDisplayInfo &info, int width, int lines, bool wide, bool force43, bool pillar_in,
                 const NetplayPresentView &view, PresentRingRecord *ring) {
  const bool software = gr_backend() == GPU_BACKEND_SOFTWARE;
  const bool depth24 = info.is24 != 0;
  // Has to run before the code below reads the display's pixels on the CPU. 24-bit pictures go
  // without it.
  if (g_session.gl_active && !depth24) gl_host().sync_cpu();
  int scale = 1;
  if (software) scale = sw_scanout_scale(g_settings.video_scale, gr_scale(), depth24, netplay_scale_locked());
  uint32_t *buf = sdl_pixel_buf;
  bool pillar = force43 || pillar_in;
  bool done = false;
  if (wide) {
    const int ws = std::max(gr_scale(), 1);
    // Counted in 64 bits and with the scale on both axes: 426 x 240 at scale 4 needs 1704 * 960 =
    // 1,635,840 pixels.
    const uint64_t need = uint64_t(info.height) * ws * uint64_t(width) * ws;
    if (need <= sdl_pixel_buf_capacity &&
        gr_render_wide_display(buf, width * ws * 4, info.x, info.y, info.height) > 0) {
      scale = ws;
      // The wide image goes out without pillars, and done also keeps it from being scanned out
      // again or cropped to a netplay view.
      pillar = false;
      done = true;
    } else {
      // The record was committed as wide; it is rewritten to match the narrower picture that is
      // presented instead.
      if (ring) {
        ring->path = kPathCanonical;
        ring->fallback = 1;
        ring->presented_w = u16(info.width);
      }
      // Drops the extra wide columns, so the scan-out and the output size below use the guest's
      // own width.
      width = info.width;
      if (software) scale = sw_scanout_scale(g_settings.video_scale, gr_scale(), depth24, netplay_scale_locked());
    }
  }
  if (!done) {
    if (depth24) {
      scale = 1;
      depth24_stage_scanout(&info, buf, uint32_t(width));
    } else if (software && scale > 1) {
      gr_render_display_hires(buf, scale * width * 4, info.x, info.y, width, info.height);
    } else {
      scale = 1;
      // For pictures that are not 24-bit, lines equals info.height, so this loop fills every row
      // that is presented.
      for (int y = 0; y < info.height; ++y) {
        uint32_t *row = buf + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) row[x] = gpu_display_pixel_argb(&info, x, y);
      }
    }
  }
  // present_dispatch_frame sized the buffer for this scan-out.
  QV_ASSERT(uint64_t(std::max(lines, info.height)) * uint64_t(scale) * uint64_t(width) * uint64_t(scale) <=
            sdl_pixel_buf_capacity);
  int out_w = width * scale, out_h = lines * scale, shown_lines = lines;
  if (view.kind != 0 && !done) {
    // The view is in guest pixels and the buffer in scaled ones: a view 160 wide at scale 2 cuts
    // out 320 columns. The output size must change with it, as the cropped image is narrower than
    // the old rows.
    present_crop_in_place(buf, out_w, PresentRect{view.x * scale, view.y * scale, view.w * scale, view.h * scale});
    out_w = view.w * scale;
    out_h = view.h * scale;
    shown_lines = view.h;
  }
  // Smoothing is allowed for the software backend only, and there neither for 24-bit nor for
  // forced 4:3 pictures.
  const bool smooth_allowed = software && !depth24 && !force43;
  smooth_60_present(buf, uint32_t(out_w), uint32_t(out_h), smooth_allowed);
  if (g_session.gl_active) {
    gl_host().note_present_depth24(depth24 ? 1 : 0);
    gl_host().present_cpu(buf, out_w, out_h, pillar ? 1 : 0);
    netplay_glue().note_present();
    return;
  }
  sw_present_frame(out_w, out_h, pillar, shown_lines, depth24, frame_blend_canonical(depth24, done, view.kind != 0),
                   scale);
}
}  // namespace

void present_dispatch_frame(bool *reached) {
  if (reached) *reached = false;
  // Both holds leave before any state below changes and with *reached still false. A blanked
  // display, by contrast, counts as reached.
  if (gpu_depth24_present_hold_tick()) return;
  if (netplay_catchup_hold()) return;
  if (reached) *reached = true;
  if (s_force_present_after_load && g_session.gl_active) gl_host().flush_cpu_uploads();
  GpuDisplayInfo info;
  gpu_get_display_info(&info);
  const bool depth24 = info.is24 != 0;
  track_depth24_movie(depth24);
  if (info.disabled || info.width <= 0 || info.height <= 0) {
    sw_present_blank(u16(info.width), u16(info.height));
    return;
  }
  s_disabled_frame_presented = false;
  // Cleared only here, past the blank return, so the request outlasts blank frames after a load
  // until a real picture comes.
  s_force_present_after_load = false;
  const int lines = depth24 && info.frame_height > 0 ? info.frame_height : info.height;
  // 24-bit pictures are always 4:3, so wide below implies a picture that is not 24-bit.
  const bool force43 = depth24 || !g_session.ws_engaged || gpu_ws_present_native_43();
  if (g_session.gl_active) gl_host().set_interpolation_suspended(force43 || mdec_recently_active(2) ? 1 : 0);

  const bool wide = !force43 && g_session.ws_engaged && ws_native_wide_active() && gr_wide_supported();
  const int width = wide ? info.width + ws_nw_extra() : info.width;
  const uint8_t path = wide ? kPathWide : (force43 ? kPathNative43 : kPathCanonical);

  // Must come before any scan-out, since both the Vulkan 24-bit path and cpu_scanout write into
  // this buffer.
  if (!ensure_sdl_pixel_buf_capacity(
          present_pixel_request(width, info.height, lines, gr_scale(), std::max(g_settings.video_scale, 1))))
    return;
  const NetplayPresentView view = netplay_view_of(info, lines);
  const bool pillar = present_pillar(g_session.ws_engaged, g_frontend.netplay_local_viewport,
                                     g_frontend.netplay_local_viewport_projection != 0, g_ws_projection_mode,
                                     g_frontend.ws_native_wide != 0);
  PresentRingRecord *ring = present_ring_commit(path, u16(info.width), u16(lines), u16(width));

  if (g_session.gl_active && g_frontend.gl_fbo_present) {
    // Presents just this player's rectangle from VRAM, offset from the display's origin, and
    // always with the last argument 1.
    if (view.kind == 1) {
      gl_host().present_vram(info.x + view.x, info.y + view.y, view.w, view.h, 1);
      netplay_glue().note_present();
      return;
    }
    if (!depth24) {
      if (!wide) {
        gl_host().present_vram(info.x, info.y, width, info.height, pillar || force43);
        netplay_glue().note_present();
        return;
      }
      // A refused wide present falls through to cpu_scanout, as 24-bit pictures do.
      if (gl_host().present_wide(info.x, info.y, info.height)) {
        netplay_glue().note_present();
        return;
      }
    }
  } else if (g_session.vk_active) {
    if (depth24) {
      // A 24-bit picture is unpacked on the CPU first and handed over as finished pixels.
      if (sdl_pixel_buf) depth24_stage_scanout(&info, sdl_pixel_buf, uint32_t(width));
      vk_host().present_cpu(sdl_pixel_buf, width, lines, force43);
    } else if (!wide || !vk_host().present_wide(info.x, info.y, info.height)) {
      vk_host().present_vram(info.x, info.y, width, info.height, pillar || force43);
    }
    netplay_glue().note_present();
    return;
  }
  // Reached by the software renderer and by OpenGL frames not presented above; the Vulkan branch
  // has returned by now.
  cpu_scanout(info, width, lines, wide, force43, pillar, view, ring);
}
