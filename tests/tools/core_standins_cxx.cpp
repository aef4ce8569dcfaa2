// tests/tools/core_standins_cxx.cpp — weak stand-ins for neighbour services
// that are declared with C++ linkage (see core_standins.c for the others).
#define STANDIN __attribute__((weak))

// The widescreen engine's 4:3 scene decision, read by the GTE.
STANDIN int gpu_ws_present_native_43(void) { return 0; }
