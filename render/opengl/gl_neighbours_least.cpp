// render/opengl/gl_neighbours_least.cpp — the least forms of what VRAM
// coherence asks of modules not built yet.
//
// - Frame generation never draws into the surfaces here, and no render
//   pass is ever started, so packs are always allowed and the pass guard
//   never refuses; a journaled write finds no backup framebuffers.
#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_neighbours.h"
#include "render/opengl/gl_vram_ops.h"

GlPassState gl_pass = {};

int gl_fg_drawing(void) { return 0; }
int gl_pass_backup_surfaces(int, int, int, int, int) { return 0; }

