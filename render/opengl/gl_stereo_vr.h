/* render/opengl/gl_stereo_vr.h — the VR bridge's mod operations on the
 * OpenGL renderer (render/framegen/vr_bridge.h has the bridge itself). */
#ifndef QV_RENDER_OPENGL_GL_STEREO_VR_H
#define QV_RENDER_OPENGL_GL_STEREO_VR_H

#include <stdint.h>

#include "render/framegen/vr_bridge.h"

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

#ifdef __cplusplus
}
#endif
#endif
