// frontend/boot_neighbours.h — what the boot, the video configuration and the
// shutdown call in subsystems whose modules do not offer these names yet: the
// renderers' setters, the precision-geometry session, the text translation
// and the game options store.
//
// startup_standins.cpp defines each of them weakly with the neutral answer.
// The program test "frontend_standins_check" fails as soon as a library the
// program links defines one of them for real: delete the stand-in then (a
// weak definition that is linked in keeps the linker from taking the real one
// out of its archive). Keep the declarations in step with the owners' headers.
#pragma once

#include <cstdint>

struct SDL_Window;

extern "C" {

// ---- OpenGL renderer ---------------------------------------------------------
int gl_renderer_init_context(SDL_Window *window);
void gl_renderer_shutdown(void);
void gl_renderer_render_thread_stop(void);
void gl_renderer_set_swap_interval(int interval);
void gl_renderer_set_post_aa(int mode);
void gl_renderer_set_bloom(float strength);
void gl_renderer_set_post_shader(const char *preset);
void gl_renderer_set_interpolation(int mode, double host_hz, double interp_fps, double pace_fps, int blend);
void gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_cpu_auth_dual(void);
void gl_renderer_set_pgxp_depth(int on);
void gl_renderer_set_fmv_chroma_smoothing(int on);
void gl_renderer_set_texture_lod(int lod, int anisotropy);
void gl_renderer_set_accurate_blending(int on);
void gl_renderer_set_dithering(int mode);
void gl_renderer_set_pgxp_color_perspective(int on);
void gl_renderer_set_pgxp_seam(int mode);
void gl_renderer_set_pgxp_depth_threshold(float threshold);
void gl_renderer_set_texture_window_batching(int flag);
void gl_renderer_set_wide_fast(int flag);
void gl_renderer_set_scanlines(bool on, float strength);
void gl_renderer_set_display_aspect(int num, int den);

// ---- Vulkan renderer ----------------------------------------------------------
void vk_renderer_set_display_aspect(int num, int den);
void vk_renderer_shutdown(void);

// ---- GPU: mod texture banks (OpenGL only) -----------------------------------------
int psx_mod_texture_banks_supported(void);

// ---- Render passes ------------------------------------------------------------------
void render_pass_reset_session(void);

// ---- Precision geometry -----------------------------------------------------------
struct PsxPgxpSessionRequest {
  int32_t geometry_correction;
  int32_t perspective_texturing;
  int32_t cpu_mode;
  float tolerance;
  int32_t position_fallback;
  int32_t tolerance_given;
  int32_t position_fallback_given;
  int32_t preserve_projection;
  int32_t mod_only;
  int32_t netplay;
};
struct PsxPgxpSessionResult {
  int32_t geometry_correction;  // -1 unchanged
  int32_t perspective_texturing;  // -1 unchanged
  int32_t cpu_mode;  // -1 unchanged
  int32_t precise_culling;
  int32_t mod_requested;
};
void psx_pgxp_session_arm(const PsxPgxpSessionRequest *request, PsxPgxpSessionResult *result);
void psx_pgxp_session_reset(void);

// ---- Disc tray ----------------------------------------------------------------------
typedef void (*PsxDiscTrayHostHook)(void *context, int disc, const char *path);
void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook hook, void *context);
void psx_disc_tray_reset_session(void);

// ---- Text translation -------------------------------------------------------------
void text_xlate_set_language(const char *language);
}

#include <filesystem>
#include <string>

namespace QuorvalenV4 {
// Inserts or replaces one boolean line of game.toml's [controller] section and
// keeps the rest of the file.
bool upsert_game_toml_controller_bool(const std::filesystem::path &game_toml, const std::string &key, bool value);
}  // namespace QuorvalenV4
