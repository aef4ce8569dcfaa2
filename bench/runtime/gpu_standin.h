// bench/runtime/gpu_standin.h — the counting GPU stand-in of the core's
// benchmarks (gpu_standin.cpp).
#pragma once

#include <cstdint>

// GP0 words the core sent to the stand-in.
extern uint64_t g_standin_gp0_words;
