// frontend/video/runtime_perf_diag.h — runtime performance diagnostics
// (PSX_RUNTIME_PERF_DIAG): periodic lines of where host time goes.
#pragma once

// Every host frame, also while the diagnostics are off.
void runtime_perf_diag_tick();
