// mods/runtime/guest_machine.h — the console as the guest-facing mod API
// drives it on a plugin's behalf: host writes, the mod memory arenas, nested
// guest calls and uncharged cycle windows, the SPU's banks and private
// voices, the GPU's ports, the widescreen engine and the texture session.
//
// The program registers one table at start-up (mod_machine_services_install in
// frontend/boot/mod_machine_services.cpp, called from quorvalen_main in
// frontend/boot/program_main.cpp),
// tests register fakes; the runtime never links the console core. A null
// slot is a service this program does not have: the API entry that needs
// it refuses (0) or does nothing. Read on the emulation thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_cycles.h"

extern "C" {

struct ModGuestServices {
  // Guest memory: host writes of 16 and 32 bits (bytes go through the
  // machine services), the current RAM size, the two mod arenas, and a
  // write as a CD-ROM DMA transfer would make it (1 done, 0 refused).
  void (*host_write_half)(uint32_t address, uint32_t value);
  void (*host_write_word)(uint32_t address, uint32_t value);
  uint32_t (*ram_size)(void);
  uint32_t (*mod_memory_alloc)(uint32_t size, uint32_t alignment);
  uint32_t (*gpu_dma_memory_alloc)(uint32_t size, uint32_t alignment);
  int (*dma_host_cdrom_write)(uint32_t address, const uint8_t *bytes, uint32_t length, int32_t tag);

  // Host-initiated guest calls and uncharged cycle windows.
  void (*host_call_begin)(void);
  void (*host_call_end)(void);
  void (*dispatch_call)(CPUState *cpu, uint32_t target, uint32_t return_address);
  int32_t (*cycle_uncharged_begin)(PsxCycleWindowSave *save, uint64_t limit);
  uint64_t (*cycle_uncharged_counted)(void);
  int32_t (*cycle_uncharged_end)(PsxCycleWindowSave *save);
  uint64_t (*cycle_count)(void);  // the guest clock, pending cycles included

  // SPU: host sample banks, private voices, and the guest's register and
  // DMA paths.
  int (*spu_register_sample_bank)(uint32_t bank, const void *data, uint32_t length);
  int (*spu_bind_next_voice_bank)(uint32_t voice, uint32_t bank);
  int (*spu_private_voice_play)(uint32_t voice, uint32_t bank, const uint16_t *regs, uint32_t mode);
  void (*spu_private_voice_stop)(uint32_t mask);
  int (*spu_private_voice_volume)(uint32_t voice, uint16_t left, uint16_t right);
  uint32_t (*spu_private_voice_active)(void);
  void (*spu_write)(uint32_t address, uint32_t value);
  uint32_t (*spu_ctrl_read)(void);
  void (*spu_dma_write)(uint32_t word);

  // GPU ports as the guest writes them; the source names the guest address
  // a GP0 word came from.
  void (*gpu_set_gp0_source)(uint32_t guest_address);
  void (*gpu_write_gp0)(uint32_t word);
  void (*gpu_write_gp1)(uint32_t word);

  // Display and widescreen.
  int (*display_width)(void);
  int (*display_height)(void);
  int (*ws_x_margin)(void);
  int (*ws_configured_x_reveal)(void);
  int (*ws_tag_hud_primitive)(uint32_t packet, int32_t anchor);
  uint32_t (*ws_tag_hud_prim)(uint32_t packet, int32_t anchor);
  int (*ws_tag_world_primitive)(uint32_t packet, int32_t flag);
  uint32_t (*ws_tag_screen_mask_quad)(uint32_t packet);
  uint32_t (*ws_tag_radial_screen_mask_quad)(uint32_t packet, float radius_factor);
  uint32_t (*ws_tag_feedback_rect)(uint32_t packet);
  int (*ws_set_adaptive_backdrop_preload)(int flag);

  // The texture session: configure (1, or 0 with a sentence in error),
  // whether a pack is configured, the dump switch, and a reload.
  int (*hd_textures_configure)(const char *folder, int replacements, int dump, char *error, size_t error_size);
  int (*hd_textures_pack_configured)(void);
  void (*hd_textures_set_dump_enabled)(int on);
  int (*hd_textures_reload)(char *error, size_t error_size);
};

}  // extern "C"

namespace QuorvalenV4 {

// Null restores the table of no services.
void mod_runtime_set_guest_services(const ModGuestServices *services);
const ModGuestServices &mod_guest();

}  // namespace QuorvalenV4
