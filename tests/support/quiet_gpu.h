// tests/support/quiet_gpu.h — a quiet GPU for programs that run the
// execution core without one (quiet_gpu.cpp, built into them beside
// gpu/ws/ws_list_neutral.cpp): the ports answer as an idle GPU and GP0 words are
// only counted.
#pragma once

#include <cstdint>

// GP0 words the core sent.
extern uint64_t g_quiet_gpu_gp0_words;
