// frontend/services/host_services.h — what the host frontend offers the console
// core, the GPU, the GTE and the configuration.
//
// services/ holds these services, registered while the program starts; it
// calls down into those layers, includes nothing of the frontend, and every
// other subfolder may include it. The tables that read the frame loop or the
// debug commands are the boot's (boot/diag_registration.h,
// boot/mod_machine_services.h, boot/render_pass_host.h).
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
// It is defined in host_services.cpp on purpose: the counter is what every
// program refers to in that file, so referring to it is what takes the
// file's registrations (which nothing calls by name) into a static link.
// Defined elsewhere, the core would run without its host services.
extern uint64_t s_frame_count;

#ifdef __cplusplus
}
#endif
