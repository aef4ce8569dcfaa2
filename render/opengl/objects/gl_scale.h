/* render/opengl/objects/gl_scale.h — how large the internal-resolution surfaces
 * may be: the surface-edge limit from the driver and PSX_GL_MAX_DIM, the memory
 * budget from PSX_GL_VRAM_BUDGET_MB, and the scale plan that follows from a
 * request (the full-VRAM scale, or the high-resolution window that keeps VRAM
 * at 1x and draws only the displayed area at the higher scale).
 *
 * Pure functions: the caller reads the driver and the environment. */
#ifndef QV_RENDER_OPENGL_OBJECTS_GL_SCALE_H
#define QV_RENDER_OPENGL_OBJECTS_GL_SCALE_H

#include <stdint.h>

#include <string>

enum {
  kGlScaleMax = 32,
  kGlClampTextureLimit = 1, /* the surface edge would pass the driver's limit */
  kGlClampMemoryBudget = 2, /* the surfaces would pass the byte budget */
  kGlClampCeiling = 4,      /* the request was above kGlScaleMax */
};

/* Bytes per scale squared: the full-VRAM surface (1024 x 512 RGBA8 colour
 * plus its 32-bit depth-stencil) and the high-resolution window (a
 * 512 x 320 display area, colour and depth-stencil). */
constexpr uint64_t kGlFullVramBytesPerScale2 = 4194304;
constexpr uint64_t kGlWindowBytesPerScale2 = 1310720;
constexpr uint64_t kGlDefaultBudgetBytes = 2048ull << 20;

/* The smallest positive value among the driver's texture, renderbuffer and
 * two viewport limits; 0 when none is positive (no limit known). */
int gl_dim_limit_from_driver(int max_texture, int max_renderbuffer, int max_viewport_w,
                             int max_viewport_h);
/* PSX_GL_MAX_DIM (env, null when unset): a positive decimal integer replaces
 * the limit when it is smaller or no limit is known; it never raises one. */
int gl_dim_limit_with_override(int limit, const char *env);
/* PSX_GL_VRAM_BUDGET_MB (env, null when unset): decimal MiB, 0 meaning
 * unlimited. Digits are read until the value passes 16,777,216; anything
 * left over, an empty or unset value gives the 2048 MiB default. */
uint64_t gl_budget_from_env(const char *env);

typedef struct GlScalePlan {
  int hr_scale;     /* scale of the full-VRAM surface */
  int out_scale;    /* displayed scale */
  int clamp_reason; /* kGlClamp* bits */
  int hiw;          /* 1: high-resolution window */
  int full_scale;   /* what the full-VRAM surface alone would reach */
  int window_scale; /* best window scale (0 when none of 2 or more fits) */
} GlScalePlan;

/* The plan for a request (1..32 as the backend stores it) under a dimension
 * limit (0: none) and a budget (0: unlimited), with PSX_GL_HIRES_WINDOW
 * (env: "1..." forces the window, "0..." forbids it, otherwise allowed). */
GlScalePlan gl_plan_scale(int request, int limit, uint64_t budget, const char *hires_env);

/* The largest scale the scale report offers under a dimension limit (0 or
 * less: none) and a budget (0: unlimited): the largest full-VRAM scale of
 * 2..32 that fits both (1 when none), raised to limit / 512 (at most 32)
 * when the displayed 512 rows alone could use more through the
 * high-resolution window. */
int gl_max_usable_scale(int limit, uint64_t budget);

/* The scale a live change applies for a requested one: 1 below 2, else at
 * most 32, lowered until the full-VRAM surface fits the edge limit (0:
 * none) and the budget (0: unlimited) as at start-up. */
int gl_live_scale_fit(int scale, int limit, uint64_t budget);

/* A native VRAM rectangle. */
typedef struct GlDynRect {
  int x, y, w, h;
} GlDynRect;
/* The rectangles a scale step keeps at high resolution, at most two, side
 * by side in the scratch texture: from the display (disabled flag, x, y,
 * w, h) and the inclusive drawing area (valid when x2 >= x1 and y2 >= y1),
 * each clipped to VRAM and fitted at the old scale to the edge limit (0:
 * none). The display comes first; the area joins it only when it is not
 * wholly inside. Returns how many were kept. */
int gl_dyn_keep_rects(const int display[5], const int area[4], int old_scale, int limit, GlDynRect out[2]);

/* The start-up log line the plan calls for (empty when none): the window
 * line, or the clamp line when the displayed scale differs from the
 * request. */
std::string gl_scale_plan_log(const GlScalePlan &plan, int request, int limit, uint64_t budget);

#endif
