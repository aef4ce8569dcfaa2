/* mods/runtime/psx_mod_api.h — the plain-function mod API plugins call besides
 * registration (mods/mod_plugins.h): commands and counters, ending a
 * hooked function, package function overrides, the disc request provider,
 * the session queries, the effective disc and appended disc content, guest
 * memory and resources, guest services, options and selection edits.
 *
 * Everything runs on the emulation thread except psx_mod_run_command, which
 * the debug server's socket thread may call. */
#ifndef QV_MODS_RUNTIME_PSX_MOD_API_H
#define QV_MODS_RUNTIME_PSX_MOD_API_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Commands (16 slots) and counters (128 slots) ------------------------ */

typedef int (*PsxModCommandFn)(const char *argument, char *out, uint32_t out_size);

/* 1 stored (an existing name gets the new function, even with the table
 * full); 0 for a null or empty name, one of 64 characters or more, a null
 * function, or a full table. */
int psx_mod_register_command(const char *name, PsxModCommandFn fn);
/* The command's result, with its text in out (always NUL-terminated); -1
 * with an empty out for an unknown name, and for a null out or size 0 or
 * less (out then untouched). */
int psx_mod_run_command(const char *name, const char *argument, char *out, int32_t out_size);
/* 1 when a command of that exact name is registered (a command may itself
 * answer -1 with no text, which the run alone cannot tell from no command). */
int psx_mod_command_registered(const char *name);
/* Copies the first min(count, capacity) counters in slot order (any array
 * may be null) and the overflow total; returns the counters in use. Names
 * are the pointers their callers gave. */
int psx_mod_counters_snapshot(const char **names, uint64_t *values, uint64_t *stamps, int capacity,
                              uint64_t *overflow);

/* ---- Hooks ------------------------------------------------------------------ */

/* From an entry hook: ends the hooked guest function once the hook returns.
 * 0 in host-output scope, for another CPU state than the hook's, or outside
 * a plugin call. */
int psx_mod_finish_function(CPUState *cpu);

/* Title netplay entry hooks, kept apart from the plans' hooks. */
int psx_game_register_netplay_function_entry(uint32_t address, void (*entry)(CPUState *, uint32_t));
int psx_game_register_netplay_function_filter(uint32_t address, int (*filter)(CPUState *, uint32_t));

/* ---- Package function overrides ---------------------------------------------- */

/* name is the plugin id or "plugin id:hook name"; the callback returns
 * non-zero when it handled the call (the guest returns to ra). 1 accepted,
 * 0 refused. */
int psx_mod_register_function_override(const char *name, uint32_t address, int (*callback)(CPUState *),
                                       const uint32_t *guard_words, uint32_t guard_count, int32_t cycle_charge);

/* ---- Session ------------------------------------------------------------------ */

/* From an activation callback: the callback that names the disc the game
 * needs now (0 or less: none), setting *ready when the change may happen
 * now. Null clears it. */
void psx_mod_set_disc_request_provider(int (*provider)(int *ready));
/* The mounted disc's index from the host's callback; 0 without one. */
int psx_mod_mounted_disc(void);
/* Non-zero once the game proper has started. */
int psx_mod_game_started(void);


/* ---- The effective disc ------------------------------------------------------ */

/* Reads a whole file of the mounted disc with the committed patches applied
 * (path components split at "/" or "\", any letter case, no ";1"). A null
 * destination with capacity 0 asks only for the size. 1 with *out_size, or
 * 0 with *out_size 0 (also when capacity is below the size). */
int psx_mod_read_disc_file(const char *path, uint8_t *destination, uint32_t capacity, uint32_t *out_size);
/* Where a file of the mounted disc lies: 1 with its LBA and size, else 0. */
int psx_mod_disc_file_extent(const char *path, uint32_t *out_lba, uint32_t *out_size);

/* ---- Appended disc content (from activation callbacks only) ------------------- */

/* One CD audio track: from a resource of the current feature (resource_id
 * set, offset and sector_count give its 2,352-byte sectors, disc_track 0),
 * or a track of the disc itself (resource_id null, offset and sector_count
 * 0, disc_track its number). */
typedef struct PSXModCddaTrack {
  const char *resource_id;
  uint64_t offset;
  uint32_t sector_count;
  uint32_t disc_track;
} PSXModCddaTrack;

/* Appends count 2,336-byte Mode 2 sectors of a resource after the disc (or
 * the previous extent): 1 with their first LBA, else 0 and 0. */
int psx_mod_append_disc_extent(const char *resource_id, uint64_t offset, uint32_t count, uint32_t *out_lba);
/* Appends all the tracks (the first at LBA 150 of the CD-audio view) or none:
 * 1 with each start and length, else 0 with both arrays zeroed. */
int psx_mod_append_cdda_tracks(const PSXModCddaTrack *tracks, uint32_t count, uint32_t *starts, uint32_t *lengths);


/* ---- Guest memory (a host_output plugin in own-view netplay observes only:
 * inside the host-output scope reads peek the aligned word and writes
 * vanish; such a plugin's writes vanish outside it too) ------------------- */

uint32_t psx_mod_read_byte(uint32_t address);
uint32_t psx_mod_read_half(uint32_t address);
uint32_t psx_mod_read_word(uint32_t address);
void psx_mod_write_byte(uint32_t address, uint32_t value);
void psx_mod_write_half(uint32_t address, uint32_t value);
void psx_mod_write_word(uint32_t address, uint32_t value);
/* A word write that also marks the word as rewritten code. */
void psx_mod_write_code_word(uint32_t address, uint32_t value);
/* Zeroed blocks of the mod arena and of the GPU-DMA arena; 0 when refused. */
uint32_t psx_mod_alloc_guest_memory(uint32_t size, uint32_t alignment);
uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t size, uint32_t alignment);

/* ---- Resources of the current plugin's feature ------------------------------ */

/* 1 with the path (NUL-terminated) when it fits; else 0 and an empty buffer. */
int psx_mod_current_resource_path(const char *resource_id, char *buffer, uint32_t buffer_size);
/* 1 with the loaded bytes of a verified resource; else 0, null and 0. */
int psx_mod_current_resource_bytes(const char *resource_id, const uint8_t **data, uint64_t *size);

/* ---- Texture pack, internal resolution, display and widescreen --------------- */

int psx_mod_set_hd_texture_pack(const char *resource_id, int replacements, int dump);
int psx_mod_set_hd_texture_dump(int on);
int psx_mod_reload_hd_texture_pack(void);
/* 0 (no request) or 120 to 8192 lines: 1; anything else 0, the old request kept. */
int psx_mod_set_internal_resolution(uint32_t lines);
int psx_mod_display_width(void);
int psx_mod_display_height(void);
int psx_mod_widescreen_x_margin(void);
int psx_mod_widescreen_view_x_margin(void);
int psx_mod_tag_hud_primitive(uint32_t packet, int32_t anchor);
uint32_t psx_mod_anchor_hud_primitive(uint32_t packet, int32_t anchor);
int psx_mod_tag_world_primitive(uint32_t packet, int32_t flag);
uint32_t psx_mod_tag_screen_mask_quad(uint32_t packet);
uint32_t psx_mod_tag_radial_screen_mask_quad(uint32_t packet, float radius_factor);
uint32_t psx_mod_tag_feedback_rect(uint32_t packet);
int psx_mod_set_adaptive_backdrop_preload(int flag);

/* ---- Guest services (each refuses, 0, inside the host-output scope) ---------- */

/* Calls a guest function with a0..a3 until it returns to return_address and
 * gives its v0; every register is restored afterwards. */
uint32_t psx_mod_call_guest(CPUState *cpu, uint32_t function, uint32_t return_address, uint32_t a0, uint32_t a1,
                            uint32_t a2, uint32_t a3);
/* As above in an uncharged cycle window: *charged 1 when the cycles had to
 * stay charged; the counted form also gives the cycles the call ran. */
uint32_t psx_mod_call_guest_uncharged(CPUState *cpu, uint32_t function, uint32_t return_address, uint32_t a0,
                                      uint32_t a1, uint32_t a2, uint32_t a3, uint32_t cycle_limit, int *charged);
uint32_t psx_mod_call_guest_uncharged_counted(CPUState *cpu, uint32_t function, uint32_t return_address, uint32_t a0,
                                              uint32_t a1, uint32_t a2, uint32_t a3, uint32_t cycle_limit,
                                              int *charged, uint64_t *cycles);
/* Writes RAM as a CD-ROM DMA transfer would (address and length multiples of 4). */
int psx_mod_dma_write_ram(uint32_t address, const uint8_t *bytes, uint32_t length, int32_t tag);
/* Host writes: bytes up to a word boundary, whole words, then bytes. */
int psx_mod_host_write_ram(uint32_t address, const uint8_t *bytes, uint32_t length);
int psx_mod_spu_sample_bank(uint32_t bank, const void *data, uint32_t length);
int psx_mod_spu_bind_voice_bank(uint32_t voice, uint32_t bank);
/* regs: the 8 halfwords of a voice register block. */
int psx_mod_spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t *regs, uint32_t mode);
int psx_mod_spu_private_voice_stop(uint32_t mask);
int psx_mod_spu_private_voice_volume(uint32_t voice, int16_t left, int16_t right);
uint32_t psx_mod_spu_private_voice_active(void); /* in every scope */
/* Feeds count bytes of guest RAM to SPU RAM through the SPU's DMA write port. */
int psx_mod_spu_upload(uint32_t spu_address, uint32_t source, uint32_t count, int restore);
/* Uploads a width x height rectangle of 16-bit pixels from guest RAM to VRAM
 * through the GPU's ports, as the game's library does. */
int psx_mod_psyq_load_image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t source);

/* ---- Options ---------------------------------------------------------------------- */

/* Non-zero: the plugin took the new value. */
typedef int (*PsxModOptionChangedFn)(const char *option, const char *value);
/* 1 stored (the last registration wins); 0 for an empty id or null callback. */
int psx_mod_register_option_changed_plugin(const char *plugin_id, PsxModOptionChangedFn callback);
int psx_mod_option_live_capable(const char *package, const char *feature);
/* The live override, else the committed plan's value: 1 when it fits, else
 * 0 with an empty buffer (also for an empty value). */
int psx_mod_option_value(const char *package, const char *feature, const char *option, char *buffer, uint32_t size);
int psx_mod_current_option_value(const char *option, char *buffer, uint32_t size);
/* 1 taken live, 0 not (no plugin took it: no trace is left), -1 under netplay. */
int psx_mod_set_option_live(const char *package, const char *feature, const char *option, const char *value);
int psx_mod_save_selection(void);

/* ---- Selection edits (in memory; 1 done, 0 with the runtime's error text) ---- */

int psx_mod_feature_enable(const char *package, const char *feature, int enabled);
int psx_mod_feature_set_option(const char *package, const char *feature, const char *option, const char *value);

#ifdef __cplusplus
}
#endif
#endif
