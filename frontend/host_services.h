// frontend/host_services.h — what the host frontend offers the console core,
// the GPU, the GTE and the configuration.
//
// The present callback here is a weak least form that only counts the
// frame; the host frame (frontend/video/host_frame.cpp) replaces it in the
// program. The mid-frame audio pump only catches the SPU up. The guest RAM
// reader of the cycle-scale gate reads the memory module's RAM when it is
// linked in, and the BIOS model-token helpers are complete.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Host frame counter: one per presented guest vblank. Registered with the
// console core as its host table (runtime/include/psx_host.h) when the
// program starts; the core, the widescreen engine and the GTE read it there.
extern uint64_t s_frame_count;

// Reads size bytes (1..4) of guest RAM little-endian at address wrapped to
// the RAM size; 0 when RAM is absent or size is 0.
uint32_t gcs_gate_read_ram(uint32_t address, uint32_t size);

// Mid-frame audio pump, run by the SPU sample event every 768 cycles: catches
// the SPU up (when it is linked in).
void sdl_audio_pump_midframe(void);

// The per-vblank present callback: one host frame (weak least form here).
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
