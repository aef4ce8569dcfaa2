// frontend/video/post_load_probe.h — the post-load probe: a diagnostic of
// stalls after a savestate or rewind load (PSX_POST_LOAD_PROBE).
#pragma once

// Once per host frame with the frame's turbo state and whether it reached
// presentation.
void post_load_probe_on_vblank(int turbo, int reached);
// After every savestate or rewind load: arms the probe for 300 vblanks when
// PSX_POST_LOAD_PROBE is on.
void post_load_probe_arm();
