// launcher/model/model_media.h — devices and media: the two memory cards,
// the multitap and its analog option, the audio device, and the options only
// other consoles' profiles offer (transfer pak, light gun, virtual stylus,
// solar sensor, save RAM, MSU-1 audio, integer scale, HD pack). A setter of
// an option that is not offered does nothing. Slots are 0 and 1; other slot
// numbers are ignored and read as 0. UI thread.
#pragma once

#include <cstdint>

#include "launcher/model/launcher_model.h"

extern "C" {

// ---- Memory cards ------------------------------------------------------------------------
void launcher_model_set_memcard_path(LauncherModel *m, int slot, const char *path);
// Asks the host to summarise the slot's card (no path: nothing is asked).
void lm_inspect_memcard(LauncherModel *m, int slot);
// Creates a formatted card at path and takes it for the slot.
void launcher_model_new_memcard(LauncherModel *m, int slot, const char *path);
uint16_t launcher_model_memcard_blocks_used(const LauncherModel *m, int slot);
void launcher_model_toggle_memcard(LauncherModel *m, int slot);

// ---- Multitap and players ---------------------------------------------------------------
int launcher_model_multitap_available(const LauncherModel *m);
int launcher_model_multitap_enabled(const LauncherModel *m);
void launcher_model_toggle_multitap(LauncherModel *m);
// 1 for a null model; else the player slots clamped to 1..8, and for "psx"
// with more than two players, 2 unless the multitap is on.
int launcher_model_visible_player_count(const LauncherModel *m);
int launcher_model_multitap_analog_available(const LauncherModel *m);
int launcher_model_multitap_analog_enabled(const LauncherModel *m);
void launcher_model_toggle_multitap_analog(LauncherModel *m);
int launcher_model_netplay_room_max_players(const LauncherModel *m, int flag);

// ---- Transfer pak -----------------------------------------------------------------------
int launcher_model_pak_ports(const LauncherModel *m);
void launcher_model_set_tpak_rom(LauncherModel *m, int port, const char *path);
void launcher_model_set_tpak_save(LauncherModel *m, int port, const char *path);
void lm_inspect_tpak(LauncherModel *m, int port);
void launcher_model_clear_tpak(LauncherModel *m, int port);
int launcher_model_tpak_enabled(const LauncherModel *m, int port);
void launcher_model_toggle_tpak(LauncherModel *m, int port);

// ---- Other options -----------------------------------------------------------------------
void launcher_model_toggle_zapper_mouse(LauncherModel *m);
void launcher_model_toggle_zapper_crosshair(LauncherModel *m);
int launcher_model_virtual_stylus_available(const LauncherModel *m);
int launcher_model_virtual_stylus_enabled(const LauncherModel *m);
void launcher_model_toggle_virtual_stylus(LauncherModel *m);
void launcher_model_set_solar_zip(LauncherModel *m, const char *zip);
void launcher_model_set_solar_country(LauncherModel *m, const char *country);
void launcher_model_set_solar_source(LauncherModel *m, int source);
void launcher_model_set_solar_manual_step(LauncherModel *m, int step);
void launcher_model_set_solar_full_sun(LauncherModel *m, int lux);
void launcher_model_import_sram(LauncherModel *m, const char *path);
void launcher_model_clear_sram(LauncherModel *m);
void launcher_model_toggle_msu1(LauncherModel *m);
void launcher_model_set_msu1_dir(LauncherModel *m, const char *dir);
void launcher_model_toggle_integer_scale(LauncherModel *m);
void launcher_model_toggle_hdpack(LauncherModel *m);
void launcher_model_set_hdpack_dir(LauncherModel *m, const char *dir);
void launcher_model_set_audio_device(LauncherModel *m, const char *name);
const char *launcher_model_audio_device_label(const LauncherModel *m);

}  // extern "C"
