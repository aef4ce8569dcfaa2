// frontend/host_services.h — what the host frontend offers the console core,
// the GPU, the GTE and the configuration.
//
// The present callback is the host frame's (frontend/video/host_frame.cpp).
// The mid-frame audio pump catches the SPU up. The BIOS model-token helpers
// are complete. The cycle-scale gate's RAM reader is the memory module's
// (gcs_gate_read_ram, runtime/include/psx_memory.h).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Host frame counter: one per presented guest vblank. Registered with the
// console core as its host table (runtime/include/psx_host.h) when the
// program starts; the core, the widescreen engine and the GTE read it there.
extern uint64_t s_frame_count;

// Mid-frame audio pump, run by the SPU sample event every 768 cycles: catches
// the SPU up.
void sdl_audio_pump_midframe(void);

// The per-vblank present callback: one host frame (frontend/video/host_frame.cpp).
void sdl_vblank_present(void);

#ifdef __cplusplus
}

#include <filesystem>
#include <string>

namespace QuorvalenV4 {
// Model token of a file name: the stem, cut to what follows its last "-",
// upper-cased ("SCPH-1001.bin" gives "1001", "OpenBIOS.BIN" gives "OPENBIOS").
std::string bios_model_token(const std::filesystem::path &path);

// Same-model lookup: an empty path or an existing non-folder is returned as
// it is; otherwise the first ".bin"/".rom" file (any case) with the same
// model token in the path's folder, then in its "bios" subfolder; else the
// path unchanged.
std::filesystem::path resolve_bios_rom(const std::filesystem::path &path);
}  // namespace QuorvalenV4
#endif
