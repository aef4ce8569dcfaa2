// frontend/video/vr_ready_report.h — the VR-ready report
// (PSX_OPENXR_READY_FILE): a receipt that a VR session presented.
#pragma once

#include <cstdint>

// Runs the report's state machine once; every host frame.
void openxr_ready_report_tick(uint64_t frame);
