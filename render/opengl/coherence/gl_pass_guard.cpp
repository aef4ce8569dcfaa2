// render/opengl/coherence/gl_pass_guard.cpp — the render pass in progress as
// the writers of VRAM see it, and the journal table the render pass fills
// (the guard itself is vram/gl_write_guard.cpp).
#include "render/opengl/coherence/gl_pass_guard.h"

GlPassState gl_pass = {};
GlPassJournalTable gl_pass_journal = {};
