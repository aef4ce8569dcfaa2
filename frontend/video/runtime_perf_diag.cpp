// frontend/video/runtime_perf_diag.cpp — runtime performance diagnostics.
//
// Least form: the periodic lines are not printed yet.
#include "frontend/video/runtime_perf_diag.h"

void runtime_perf_diag_tick() {}
