// frontend/video/pacing/present_cadence.h — the pacing period, the host
// display's refresh rate and the swap interval every live renderer gets.
//
// pacing/ holds the host clock, the frame pacer and the present cadence; of
// frontend/video/ it includes only display/, and every subfolder above it
// includes it.
#pragma once

#include <cstdint>

#include "frontend/session_globals.h"  // g_session.netplay_vsync_forced_off, g_session.mod.mod_native_vblank_rate
#include "frontend/video/pacing/present_cadence_rules.h"

extern "C" {
extern double g_frame_period_ms;        // the pacer's period
extern double g_guest_frame_period_ms;  // the guest video standard's period
extern double g_host_refresh_hz;        // 0 when unknown
extern double g_host_refresh_max_hz;
extern int g_present_vsync_disabled;
extern uint32_t g_present_slow_count;

// 1 when the driver's vsync clocks presentation (the OpenGL presenter asks).
int psx_present_vsync_owns_cadence(void);
}

// 1 while this host frame runs fast-forward, presented without the normal
// pacing: the host frame sets it every frame (frame/host_frame.cpp, and
// fast_forward_frame in frame/host_events.cpp); dynamic resolution and the
// render passes read it.
extern int s_presentation_fast_forward;

// The cadence values as they stand now.
CadenceInputs present_cadence_inputs();
int present_effective_swap_interval();
extern "C" {
// Hands the effective swap interval to every live renderer.
void apply_present_cadence(void);
// Follows the guest's video standard (NTSC or PAL) in the pacing period.
void sync_guest_cadence_to_video_standard(void);
}
// Probes the host refresh when due (force, another display, or a second
// since the last probe) and re-derives the pacing period.
void refresh_host_display_cadence(int flags, int force);
void log_present_cadence();
