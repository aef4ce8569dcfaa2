// frontend/video/vr_ready_report.cpp — the VR-ready report.
//
// Least form: the program has no VR runtime, so no session ever becomes
// ready and no receipt is written.
#include "frontend/video/vr_ready_report.h"

void openxr_ready_report_tick(uint64_t) {}
