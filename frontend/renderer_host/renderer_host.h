// frontend/renderer_host/renderer_host.h — the host-facing table of each
// renderer, the one way the frontend reaches a renderer's context, presentation
// and settings (the GPU reaches its drawing through the gr_ dispatcher).
//
// renderer_host/ holds only these tables and the hand-off of the live picture
// settings to them, below every other subfolder of the frontend (it includes
// nothing of it); the host's answers to the renderers
// are the game window's (video/window/gl_host_glue.h, vk_host_glue.h). The
// rest of the frontend reaches a renderer only through it.
#pragma once

#include "gpu/gpu_backend.h"

// The table of GPU_BACKEND_OPENGL or GPU_BACKEND_VULKAN; the software
// renderer presents through SDL and has none (nullptr).
const GpuHostRenderer *renderer_host(int kind);

// The OpenGL and Vulkan tables, which every caller may use whether or not
// that renderer is active: settings given before the context exists are kept.
inline const GpuHostRenderer &gl_host() { return *renderer_host(GPU_BACKEND_OPENGL); }
inline const GpuHostRenderer &vk_host() { return *renderer_host(GPU_BACKEND_VULKAN); }

// The live picture settings to both tables at once: each renderer keeps
// them, the active one for its next present, the other in case it starts.
void renderers_set_live_video(const GpuLiveVideo &video);
