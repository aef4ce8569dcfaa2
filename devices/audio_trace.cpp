#include "devices/audio_trace.h"

extern "C" void audio_trace_event(uint16_t, int, int) {}
