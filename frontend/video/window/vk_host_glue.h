// frontend/video/window/vk_host_glue.h — the host's answers to the Vulkan renderer
// (the on-screen messages, the volume bar and the in-game menu's image).
#pragma once

// Registers them with the renderer; before its context is made.
void vk_host_glue_install();
