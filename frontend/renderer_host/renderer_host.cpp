/*
 * Puts the OpenGL and Vulkan renderers behind one table type, so a caller can present and change
 * settings without knowing which it has. Most OpenGL entries point straight at renderer functions;
 * small lambdas adapt those whose arguments or results differ. renderer_host picks a table by
 * backend kind, and renderers_set_live_video feeds both.
 */
#include "frontend/renderer_host/renderer_host.h"

#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/present_thread/gl_present_thread.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/vulkan/vk_backend.h"

namespace {

// Filled by position, so the entries must follow the member order of GpuHostRenderer. Swapping two
// with the same signature would still compile and call the wrong function.
const GpuHostRenderer kOpenGl = {
    "opengl",
    gl_renderer_init_context,
    gl_renderer_shutdown,
    gl_renderer_set_swap_interval,
    gl_renderer_set_display_aspect,
    gl_renderer_present_blank,
    // The finishing takes the picture settings; frame generation is started
    // and stopped by fg/, and only when the record says which.
    [](const GpuLiveVideo *video) {
      gl_renderer_set_live_video(video);
      // A negative frame_generation leaves it as it stands; 0 is passed on like any other value.
      if (video && video->frame_generation >= 0) gl_renderer_set_frame_generation(video->frame_generation);
    },
    [](const uint32_t *pixels, int w, int h, int force_4_3) {
      // The smoothing flag is read at each present, so callers need not pass it and a change shows
      // in the next picture.
      gl_renderer_present(pixels, w, h, gl_renderer_live_smooth(), force_4_3, 0);
    },
    [](int x, int y, int w, int h, int force_4_3) {
      // Reports 1 in every case, whereas the Vulkan entry returns its renderer's own result.
      gl_renderer_present_vram(x, y, w, h, gl_renderer_live_smooth(), force_4_3);
      return 1;
    },
    [](int base, int y, int h) { return gl_renderer_present_wide_fbo(base, y, h, gl_renderer_live_smooth()); },
    gl_renderer_vendor_is_nvidia,
    gl_renderer_set_cpu_auth_dual,
    gl_renderer_cpu_auth_dual,
    gl_renderer_sync_cpu,
    gl_renderer_flush_cpu_uploads,
    gl_renderer_note_present_depth24,
    gl_renderer_set_post_aa,
    gl_renderer_set_bloom,
    gl_renderer_set_post_shader,
    gl_renderer_set_bezel,
    gl_renderer_set_dynamic_resolution,
    gl_renderer_set_wide_fast,
    gl_renderer_fit_wide_aspect,
    gl_renderer_set_texture_window_batching,
    gl_renderer_set_texture_lod,
    gl_renderer_set_accurate_blending,
    gl_renderer_set_dithering,
    gl_renderer_set_fmv_chroma_smoothing,
    gl_renderer_set_pgxp_depth,
    gl_renderer_set_pgxp_color_perspective,
    gl_renderer_set_pgxp_seam,
    gl_renderer_set_pgxp_depth_threshold,
    gl_renderer_set_interpolation,
    gl_renderer_set_interpolation_source,
    gl_renderer_set_interpolation_suspended,
    gl_renderer_interpolation_owns_cadence,
    gl_renderer_set_present_thread,
    gl_renderer_render_thread_start,
    gl_renderer_render_thread_stop,
    gl_renderer_render_thread_active,
    gl_renderer_render_thread_frame_boundary,
    [](uint64_t *wait_ns, uint64_t *busy_ns, int *running) {
      RenderThreadStats rts{};
      rt_get_stats(&rts);
      *wait_ns = rts.frame_limit_wait_ns + rts.ring_full_wait_ns + rts.acquire_wait_ns;
      *busy_ns = rts.busy_ns;
      *running = rts.running;
    },
    gl_renderer_set_frame_generation,
    gl_renderer_set_frame_generation_method,
    gl_renderer_frame_gen_configure,
    gl_renderer_frame_gen_counts,
    gl_renderer_frame_gen_wide_count,
    gl_renderer_present_hold_last,
};

GpuHostRenderer vulkan_table() {
  // Members are set by name here, so their order does not matter; those not assigned keep what the
  // empty initialiser gives them.
  GpuHostRenderer t{};
  t.name = "vulkan";
  t.init_context = vk_renderer_init_context;
  t.shutdown = vk_renderer_shutdown;
  t.set_swap_interval = vk_renderer_set_present_mode;
  t.set_display_aspect = vk_renderer_set_display_aspect;
  t.present_blank = vk_renderer_present_blank;
  t.set_live_video = vk_renderer_set_live_video;
  // The frontend hands Vulkan a CPU picture only for a 24-bit display
  // (movies), which it shows unfiltered whatever the smoothing.
  t.present_cpu = [](const uint32_t *pixels, int w, int h, int force_4_3) {
    vk_renderer_present_cpu(pixels, w, h, 0, force_4_3);
  };
  t.present_vram = [](int x, int y, int w, int h, int force_4_3) {
    return vk_renderer_present_vram(x, y, w, h, vk_renderer_live_smooth(), force_4_3);
  };
  t.present_wide = [](int base, int y, int h) { return vk_renderer_present_wide(base, y, h, vk_renderer_live_smooth()); };
  return t;
}
// Filled by a function call during static initialisation, so static initialisers in other files
// must not count on it being ready.
const GpuHostRenderer kVulkan = vulkan_table();

}  // namespace

void renderers_set_live_video(const GpuLiveVideo &video) {
  // Both entries are called without a check, so each table must provide set_live_video.
  kOpenGl.set_live_video(&video);
  kVulkan.set_live_video(&video);
}

// The tables live as long as the program and are not the caller's to free. gl_host and vk_host
// dereference the result unchecked, so these two kinds must keep returning a table.
const GpuHostRenderer *renderer_host(int kind) {
  if (kind == GPU_BACKEND_OPENGL) return &kOpenGl;
  if (kind == GPU_BACKEND_VULKAN) return &kVulkan;
  return nullptr;
}
