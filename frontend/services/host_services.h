// frontend/services/host_services.h — what the host frontend offers the console
// core, the GPU, the GTE and the configuration.
//
// services/ holds the tables the frontend registers, once at start-up, with
// the layers below it; they call down into those layers and read the frame
// loop's state (video/) and the debug commands' table (debug/).
//
// The present callback is the host frame's (sdl_vblank_present,
// frontend/video/frame/host_frame.h); the mid-frame audio pump is the audio
// output's (frontend/audio/psx_sdl_audio.h); the BIOS model token and
// same-model lookup are the platform layer's (platform/bios_paths.h). The
// cycle-scale gate's RAM reader is the memory module's (gcs_gate_read_ram,
// runtime/include/psx_memory.h).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Host frame counter: one per presented guest vblank. Registered with the
// console core as its host table (runtime/include/psx_host.h) when the
// program starts; the core, the widescreen engine and the GTE read it there.
extern uint64_t s_frame_count;

#ifdef __cplusplus
}
#endif
