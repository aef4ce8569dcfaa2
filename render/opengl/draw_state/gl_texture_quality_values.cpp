// render/opengl/draw_state/gl_texture_quality_values.cpp — the texture-quality
// values at their defaults.
#include "render/opengl/draw_state/gl_texture_quality_values.h"

int s_tex_lod = 0;
int s_tex_aniso = 1;
int s_accurate_blend = 1;
int s_dither_mode = 1;
