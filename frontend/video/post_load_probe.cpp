// frontend/video/post_load_probe.cpp — the post-load probe.
//
// Least form: savestates and rewind are not built, so no load ever arms it.
#include "frontend/video/post_load_probe.h"

void post_load_probe_on_vblank(int, int) {}
void post_load_probe_arm() {}
