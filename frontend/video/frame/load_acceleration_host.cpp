// frontend/video/frame/load_acceleration_host.cpp — load acceleration and the
// movie skip bound to the CD-ROM controller, the MDEC, guest memory, the pad
// port and the frame pacer.
#include <SDL2/SDL.h>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "diag/telemetry/latency_ring.h"
#include "frontend/video/diag/frame_diag.h"
#include "frontend/video/frame/load_acceleration.h"
#include "frontend/video/pacing/present_cadence.h"
#include "input/sio/sio_pad.h"
#include "runtime/include/psx_bios_hle.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_memory.h"
#include "state/netplay/psx_netplay.h"
#include "state/selfcheck/psx_selfcheck.h"

namespace {
// Entries are positional, so their order must follow the fields of LoadAccelHost. Several
// neighbours share one signature, and swapping two of them would still compile. The captureless
// lambdas convert to plain function pointers and adapt calls whose type or arguments differ from
// the field's.
const LoadAccelHost kSystem = {
    fntrace_is_game_started,
    cdrom_load_in_progress,
    cdrom_savestate_cd_wait_active,
    cdrom_data_read_active,
    psx_bios_hle_boot_turbo_active,
    [] { return int(psx_netplay_active()); },
    psx_selfcheck_resim_active,
    mdec_get_decode_count,
    cdrom_xa_stream_active,
    psx_read_byte,
    psx_host_write_half,
    [] { sio_set_pad_state_slot(0, 0xFFF7); },  // START, active low
    SDL_GetTicks,
    frame_pace_wait,
    latency_ring_mark,
};
}  // namespace

const LoadAccelHost &load_accel_system_host() { return kSystem; }

int load_accel_frame_turbo(uint32_t frame) { return load_accel_decide(kSystem, frame); }

int movie_skip_frame_step() { return movie_skip_step(kSystem); }

// The parameter count picks the five-argument overload inside, so this does not call itself.
// g_frame_period_ms is read on each call, so a changed period takes effect at the next frame.
int load_accel_pace_and_thin(int turbo, int movie_skip, int *paced) {
  return load_accel_pace_and_thin(kSystem, turbo, movie_skip, g_frame_period_ms, paced);
}
