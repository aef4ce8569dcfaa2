// render/opengl/gl_neighbours_least.cpp — the least forms of what VRAM
// coherence asks of modules not built yet.
//
// - Frame generation never draws into the surfaces here, so packs are
//   always allowed.
#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_neighbours.h"
#include "render/opengl/gl_vram_ops.h"

int gl_fg_drawing(void) { return 0; }

