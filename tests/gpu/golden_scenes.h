// tests/gpu/golden_scenes.h — the golden scenes' GP0 command streams, shared
// by the GPU's golden test and the renderers' tests that must draw them
// alike. Each draws on the GPU as it stands after gpu_init.
#pragma once

void golden_scene_shading(void);
void golden_scene_textures(void);
void golden_scene_vram_ops(void);
void golden_scene_filtered(void);
