/* render/opengl/stereo/gl_stereo_vr.h — the VR bridge's mod operations on the
 * OpenGL renderer (render/framegen/vr/vr_bridge.h has the bridge itself). */
#ifndef QV_RENDER_OPENGL_STEREO_GL_STEREO_VR_H
#define QV_RENDER_OPENGL_STEREO_GL_STEREO_VR_H

#include <stdint.h>

#include "render/framegen/vr/vr_bridge.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 while a VR frame is open or a render pass runs; else the bridge's
 * answer (enabling always fails without a VR runtime). */
int psx_mod_openxr_enable(int on);
uint64_t psx_mod_openxr_recenter(void);
int psx_mod_openxr_quad(double distance_m, double width_m, double height_m);
int psx_mod_openxr_surface(const OpenXrSurface *surface);
int psx_mod_openxr_input(OpenXrInput *input);
int psx_mod_openxr_hands(OpenXrHands *hands);
int psx_mod_openxr_view(int eye, GTERenderPose *out);
/* Places the native picture on a virtual screen (distance 0.25..20 m, width
 * up to 10 m, units per metre 1..65536; distance 0 turns it off): 1 when
 * accepted, never without a VR runtime. */
int psx_mod_openxr_native_surface(double distance_m, double width_m, double units_per_meter);
/* A VR frame of width x height (1..1024 x 1..512) for the stereo pairs. */
int psx_mod_openxr_begin(int width, int height, double units_per_meter);
/* Submits the current pair when it is newer than at the frame's begin. */
int psx_mod_openxr_end(int submit);
int gl_stereo_native_screen_enabled(void);
/* The presenter's notes for the native screen: a picture (not an
 * interpolated one) was presented at x, y, width x height of the window;
 * at the swap it goes to the session when one is due. 1 when submitted. */
void gl_stereo_native_picture(int x, int y, int width, int height);
int gl_stereo_native_swap(uint64_t frame, int win_w, int win_h);
void gl_stereo_native_rect(int *x, int *y, int *w, int *h);
/* The renderer shut down: no native screen, nothing pending. */
void gl_stereo_native_reset(void);

/* The bridge as the renderer's side calls it: the VR bridge's own
 * functions (kBridge in gl_stereo_vr.cpp) unless a test registers a compiled bridge of its own (every
 * entry non-null; null restores the bridge). */
typedef struct GlStereoBridgeOps {
  void (*stats)(OpenXrStats *out);
  int (*begin)(int width, int height, double units_per_meter);
  int (*quad)(double distance_m, double width_m, double height_m);
  int (*end)(int submit, OpenXrCopyFn copy);
  void (*pair_metadata)(uint64_t pair_id, uint64_t guest_cycle);
  void (*native_metadata)(uint64_t frame);
} GlStereoBridgeOps;
void gl_stereo_register_bridge_ops(const GlStereoBridgeOps *ops);
/* The registered bridge's statistics (its fields of view, eye poses and
 * swapchain format, as the drawing helpers read them). */
void gl_stereo_bridge_stats(OpenXrStats *out);

/* ---- What a running VR session asks of the renderer (context current) ---- */
/* Draws texture over the whole width x height target: flipped vertically
 * when flip is set, raised to 1 / gamma, then converted from sRGB to
 * linear when linear is set. 1 when it drew. */
int openxr_color_draw(uint32_t texture, int width, int height, int flip, float gamma, int linear);
/* Draws the filled mod surfaces into the current pair's eye image: 1 when
 * drawing ran (or there was nothing to draw), 0 without its program. */
int openxr_surface_draw(int eye);
/* The current pair's eye, surfaces included, into the swapchain texture of
 * width x height, upside down for the runtime: 1 when the copy ran. */
int openxr_copy_eye(int eye, uint32_t texture, int width, int height);
/* The native picture's rectangle, read from the back buffer, into the
 * swapchain texture (eye ignored): 1 when GL reported no error. */
int openxr_copy_native(int eye, uint32_t texture, int width, int height);
/* Shutdown with the context current: the helpers' programs, buffer, vertex
 * array and textures are deleted and their names forgotten. */
void gl_stereo_vr_release_objects(void);

#ifdef __cplusplus
}
#endif
#endif
