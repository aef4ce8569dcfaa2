// frontend/video/psx_sdl_audio.cpp — the audio step of the host frame.
//
// Least form: the resampling ring and the SDL stream are not built, and the
// SPU produces no output yet, so a frame has nothing to move.
#include "frontend/video/psx_sdl_audio.h"

void host_audio_frame_update(uint64_t, int, int) {}
