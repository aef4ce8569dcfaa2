// frontend/video/window/gl_host_glue.h — the host's answers to the OpenGL
// renderer (on-screen layers, present shots, vsync pacing).
#pragma once

// Registers them with the renderer; before its context is made.
void gl_host_glue_install();
