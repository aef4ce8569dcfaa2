/* render/opengl/present/gl_present_rules.h — the geometry and bookkeeping rules
 * of presentation as pure functions: where a picture lands in the window, how a
 * short or cropped CPU image is placed, when a present resolves a downscale by
 * area, the texture rectangle a quad samples, how a held picture is fitted, the
 * present-shot burst count and its memory bound, and the 24-bit display band
 * with the rule that tells a video frame from an ordinary transfer.
 *
 * Window rectangles are in pixels with the origin at the lower left (the
 * GL viewport convention); every division truncates toward zero. */
#ifndef QV_RENDER_OPENGL_PRESENT_GL_PRESENT_RULES_H
#define QV_RENDER_OPENGL_PRESENT_GL_PRESENT_RULES_H

#include <stddef.h>
#include <stdint.h>

struct GlRect {
  int x, y, w, h;
  bool operator==(const GlRect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

/* The picture's place in a win_w x win_h window: fitted 4:3 with
 * force_4_3, else with the display aspect num : den; letterboxed (bars top
 * and bottom) when the fitted height fits, else pillarboxed. */
GlRect gl_present_dest(int win_w, int win_h, int num, int den, int force_4_3);

/* A CPU image of 1..191 lines keeps the proportion of a 240-line screen
 * inside the destination and is centred vertically; other heights leave
 * the destination as it is. */
GlRect gl_present_short_image(GlRect dst, int height);

/* crop_width between 1 and width - 1 shows only the left crop_width
 * columns: the destination narrows from its left edge and *right_u becomes
 * the right texture coordinate crop_width / width. Otherwise nothing
 * changes and *right_u is 1. */
GlRect gl_present_crop(GlRect dst, int width, int crop_width, float *right_u);

/* A quad drawn at scale texels per source unit resolves by area (and
 * filters linearly) when it shrinks the source by more than 1.25 on either
 * axis; only above scale 1 and with every size positive. */
int gl_present_area_resolve(int scale, int src_w, int src_h, int dst_w, int dst_h);

/* The texture rectangle (left, top-or-bottom, right, bottom-or-top) of a
 * source rectangle, inset by half a texel (half a source unit at scale 1);
 * with flip the window's top shows the source's first row. */
void gl_present_uv_rect(float tex_w, float tex_h, int src_x, int src_y, int src_w, int src_h, int scale,
                        int flip, float out[4]);

/* A held copy of a window (held_w x held_h) fitted into the window keeping
 * its own proportions, centred; at least 1 pixel each way. */
GlRect gl_hold_fit_copy(int held_w, int held_h, int win_w, int win_h);
/* A held native picture: 4:3 with force_4_3, else the display aspect;
 * full width, or full height when that is too tall; centred. */
GlRect gl_hold_fit_native(int win_w, int win_h, int force_4_3, int num, int den);

/* PSX_PRESENT_SHOT_BURST: frames per burst, 0 for single shots (unset,
 * not a number, or negative), at most 240. */
int gl_present_shot_burst_count(const char *value);
/* The frames of a burst of count frames that a w x h window's RGB copies can
 * take within budget bytes of memory: count when they all fit, else fewer,
 * but always one. */
int gl_present_shot_burst_fit(int count, int w, int h, size_t budget);

#endif
