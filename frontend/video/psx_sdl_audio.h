// frontend/video/psx_sdl_audio.h — audio output as the host frame drives it.
#pragma once

#include <cstdint>

// The audio step of the host frame: the SPU's output moves into the
// resampling ring, with this frame's turbo state and the movie skip's mute.
void host_audio_frame_update(uint64_t frame, int turbo, int mute);
