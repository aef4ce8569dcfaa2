// gte/gte_services.h — what the GTE uses of its neighbours.
//
// These are defined by the runtime (cycle accounting), the GPU's widescreen
// engine, netplay and the render-pass layer; the GTE only declares them here
// so that its library links against whichever definitions the program brings.
#pragma once

#include <cstdint>

#include "runtime/include/psx_cpu_state.h"

extern "C" {

// Runtime: the GTE's busy window and the guest's position.
void psx_gte_set(CPUState *cpu, uint32_t latency);  // waits out a running command, starts this one
uint32_t psx_gte_cmd_latency(uint32_t cmd);         // cycles of the command minus one
extern uint32_t g_debug_last_store_pc;              // guest pc of the most recent store
extern uint32_t g_psx_last_fn_entry;                // guest address of the function last entered

// GPU widescreen engine.
void psx_ws_note_gte_project(uint32_t vertices);  // counts projected vertices of this host frame
int gpu_ws_present_native_43(void);               // 1 while this picture is shown at 4:3
int gpu_ws_precise_nclip_enabled(void);           // 1 when NCLIP signs come from precise vertices

// Netplay: non-zero while a session runs.
int psx_netplay_active(void);

// Host frontend: the presented-frame counter.
extern uint64_t s_frame_count;

// Render passes: a projection capture or replay hook run before RTPS and RTPT;
// non-zero means it rewrote RT and TR for this one command.
extern int (*g_psx_projection_command)(CPUState *cpu, uint32_t cmd, bool charge_latency);

}  // extern "C"
