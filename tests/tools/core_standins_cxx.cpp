// tests/tools/core_standins_cxx.cpp — weak stand-ins for neighbour services
// declared with C++ linkage. None is left: the GPU's 4:3 scene decision,
// read by the GTE, is declared in C (gpu/gpu_widescreen.h) and stood in for
// in core_standins.c. The file stays while the translator benchmark's build
// lists it.
