// launcher/model/model_media.cpp — see model_media.h.
#include "launcher/model/model_media.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/memcard/memcard.h"
#include "launcher/launcher_binds.h"
#include "launcher/model/model_internal.h"
#include "launcher/model/model_sidecars.h"

namespace {

using namespace qv::launcher::model;

// Edits the settings for memory cards, multitap, transfer paks and the host's optional extras, and
// answers what the pages may show. A bad slot or port, or an extra the host does not offer, leaves
// the settings as they are. Card and pak setters store the path, drop what was known of the old
// file and ask the host's inspector again. Pak ports and player columns both derive from the
// model's player slots and the multitap setting.
constexpr uint16_t kPreviewMask[2] = {37, 9};  // blocks 1, 3, 6 and blocks 1, 4
// The backup name must stay under 600 bytes: a save path of 595 characters plus .bak still passes,
// a longer one is refused.
constexpr size_t kBackupPathLimit = 600;

bool valid_slot(int slot) { return slot == 0 || slot == 1; }

// The bound is worked out on each call, so a port that was valid with multitap on may be refused
// once it is off.
bool valid_port(const LauncherModel *m, int port) { return m && port >= 0 && port < launcher_model_pak_ports(m); }

// Without leading and trailing blanks and tabs, at most capacity - 1 bytes.
void copy_trimmed(char *out, size_t capacity, const char *text) {
  std::string t = text ? text : "";
  const size_t first = t.find_first_not_of(" \t");
  const size_t last = t.find_last_not_of(" \t");
  // Text of blanks alone gives npos, on which substr would throw, so it becomes empty. With two
  // blanks before "902 10", first is 2 and last is 7, and six bytes are kept.
  t = first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
  copy_text(out, capacity, t.c_str());
}

// Keeps a copy of the save file beside it before it is replaced or removed.
bool back_up_save(const char *save) {
  // False means the backup name is too long, and the callers then leave the save alone. A save
  // that does not exist yet needs no copy and gives true, which lets an import create it.
  std::string backup = std::string(save) + ".bak";
  if (backup.size() >= kBackupPathLimit) return false;
  if (file_opens(save)) lm_copy_file(save, backup.c_str());
  return true;
}

}  // namespace

extern "C" {

// ---- Memory cards ----------------------------------------------------------------------------

void lm_inspect_memcard(LauncherModel *m, int slot) {
  if (!m || !valid_slot(slot)) return;
  const char *path = m->settings.memcard_path[slot];
  // Without an inspector or a path, or when inspection fails, the cached fields stay as they are;
  // launcher_model_set_memcard_path clears them beforehand for that reason.
  if (!m->host.memcard_inspect || !path[0]) return;
  VelderLauncherCMemcard rec;
  std::memset(&rec, 0, sizeof rec);
  if (!m->host.memcard_inspect(path, &rec)) return;
  // Block n is bit n - 1: blocks 1 and 3 in use give 1 + 4 = 5.
  uint16_t mask = 0;
  for (int i = 0; i < 15; ++i)
    if (rec.block_used[i]) mask |= static_cast<uint16_t>(1u << i);
  m->memcard_block_mask[slot] = mask;
  m->memcard_inspected[slot] = 1;
  m->memcard_formatted[slot] = rec.formatted ? 1 : 0;
}

void launcher_model_set_memcard_path(LauncherModel *m, int slot, const char *path) {
  if (!m || !valid_slot(slot)) return;
  copy_text(m->settings.memcard_path[slot], path);
  m->memcard_created[slot] = m->memcard_inspected[slot] = m->memcard_formatted[slot] = 0;
  m->memcard_block_mask[slot] = 0;
  lm_inspect_memcard(m, slot);
}

void launcher_model_new_memcard(LauncherModel *m, int slot, const char *path) {
  if (!m || !valid_slot(slot) || empty(path)) return;
  if (velderui_memcard_format_file(path) != 0) return;
  launcher_model_set_memcard_path(m, slot, path);
  // Set last, because launcher_model_set_memcard_path has just cleared it.
  m->memcard_created[slot] = 1;
}

// The best knowledge wins: an inspected mask, then 0 for a new card or whenever the host could
// inspect but has no result, then the profile's preview, and last the fixed sample masks.
uint16_t launcher_model_memcard_blocks_used(const LauncherModel *m, int slot) {
  if (!m || !valid_slot(slot)) return 0;
  if (m->memcard_inspected[slot]) return m->memcard_block_mask[slot];
  if (m->memcard_created[slot] || m->host.memcard_inspect) return 0;
  uint16_t mask = 0;
  if (m->profile && m->profile->memcard_preview && m->profile->memcard_preview(m, slot, &mask)) return mask;
  return kPreviewMask[slot];
}

void launcher_model_toggle_memcard(LauncherModel *m, int slot) {
  if (m && valid_slot(slot)) m->settings.memcard_enabled[slot] = m->settings.memcard_enabled[slot] ? 0 : 1;
}

// ---- Multitap and players -------------------------------------------------------------------

int launcher_model_multitap_available(const LauncherModel *m) { return m && m->player_slots > 2 && is_psx(m); }

int launcher_model_multitap_enabled(const LauncherModel *m) {
  return launcher_model_multitap_available(m) && m->settings.multitap;
}

void launcher_model_toggle_multitap(LauncherModel *m) {
  if (!launcher_model_multitap_available(m)) return;
  m->settings.multitap = m->settings.multitap ? 0 : 1;
  const int columns = m->settings.multitap ? std::min(m->player_slots, kLauncherPlayers) : 2;
  // Turning multitap off leaves two columns, so a config_player of 4 moves to 1, the last one
  // left.
  if (m->config_player >= columns) m->config_player = columns - 1;
}

int launcher_model_visible_player_count(const LauncherModel *m) {
  if (!m) return 1;
  const int count = std::clamp(m->player_slots, 1, kLauncherPlayers);
  // A PlayStation profile with more than two slots shows two until multitap is on.
  if (count > 2 && is_psx(m)) return m->settings.multitap ? count : 2;
  return count;
}

// Withheld, where multitap exists, only when the host offers no pad modes and also fixes the mode
// at 2.
int launcher_model_multitap_analog_available(const LauncherModel *m) {
  return launcher_model_multitap_available(m) && !(!m->host.pad_modes_offered && m->host.fixed_pad_mode == 2);
}

int launcher_model_multitap_analog_enabled(const LauncherModel *m) {
  return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog;
}

void launcher_model_toggle_multitap_analog(LauncherModel *m) {
  if (launcher_model_multitap_analog_available(m)) m->settings.multitap_analog = m->settings.multitap_analog ? 0 : 1;
}

int launcher_model_netplay_room_max_players(const LauncherModel *m, int flag) {
  if (!m) return 2;
  const VelderLauncherCNetplayCallbacks *net = m->netplay_enabled ? m->host.netplay : nullptr;
  if (const auto room_size = velder_netplay_fn<NetplayRoomSize>(net)) {
    const int answer = room_size(net->slot[0], flag ? 1 : 0, m->player_slots > 0 ? m->player_slots : 0);
    // An answer of 1 or less counts as none; the player slots decide then, and 2 is the last
    // resort.
    if (answer > 1) return std::min(answer, kLauncherPlayers);
  }
  if (m->player_slots > 1) return std::min(m->player_slots, kLauncherPlayers);
  return 2;
}

// ---- Transfer pak -------------------------------------------------------------------------------

int launcher_model_pak_ports(const LauncherModel *m) {
  if (!m) return 0;
  int ports = std::clamp(m->player_slots, 1, kLauncherPlayers);
  if (is_psx(m) && !m->settings.multitap) ports = std::min(ports, 2);
  // A profile with the transfer pak capability ignores accessory_ports; without it, four slots and
  // accessory_ports 1 give one port.
  if (!m->profile || !m->profile->caps[kLauncherCapTransferPak]) ports = std::min(ports, m->host.accessory_ports);
  // Four is the port limit lm_inspect_tpak accepts too. A negative accessory_ports ends as 0, and
  // valid_port then refuses every port.
  return std::clamp(ports, 0, 4);
}

void lm_inspect_tpak(LauncherModel *m, int port) {
  if (!m || port < 0 || port >= 4) return;
  // Cleared before the early returns, so a removed ROM or a failed inspection leaves no details of
  // the old one.
  std::memset(m->transfer_pak_info[port], 0, sizeof m->transfer_pak_info[port]);
  m->transfer_pak_info_valid[port] = 0;
  const char *rom = m->settings.transfer_pak_rom[port], *save = m->settings.transfer_pak_save[port];
  if (!m->host.accessory_inspect || !rom[0]) return;
  uint8_t info[kLauncherTransferPakInfoBytes] = {};
  if (!m->host.accessory_inspect(rom, save[0] ? save : nullptr, info, m)) return;
  std::memcpy(m->transfer_pak_info[port], info, sizeof info);
  m->transfer_pak_info_valid[port] = 1;
}

void launcher_model_set_tpak_rom(LauncherModel *m, int port, const char *path) {
  if (!valid_port(m, port)) return;
  copy_text(m->settings.transfer_pak_rom[port], path);
  // Choosing a ROM switches the pak on even if it had been switched off; an empty path leaves the
  // switch alone.
  if (m->settings.transfer_pak_rom[port][0]) m->settings.transfer_pak_enabled[port] = 1;
  lm_inspect_tpak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel *m, int port, const char *path) {
  if (!valid_port(m, port)) return;
  copy_text(m->settings.transfer_pak_save[port], path);
  lm_inspect_tpak(m, port);
}

void launcher_model_clear_tpak(LauncherModel *m, int port) {
  if (!valid_port(m, port)) return;
  m->settings.transfer_pak_rom[port][0] = m->settings.transfer_pak_save[port][0] = '\0';
  m->settings.transfer_pak_enabled[port] = 0;
  lm_inspect_tpak(m, port);
}

int launcher_model_tpak_enabled(const LauncherModel *m, int port) {
  if (!m || port < 0 || port >= 4) return 0;
  // Positive is on, negative is off by choice, and 0 follows the ROM: on with a ROM path, off
  // without one.
  const int state = m->settings.transfer_pak_enabled[port];
  if (state != 0) return state > 0;
  return m->settings.transfer_pak_rom[port][0] != '\0';
}

void launcher_model_toggle_tpak(LauncherModel *m, int port) {
  if (!valid_port(m, port)) return;
  // Off is stored as -1, since 0 with a ROM chosen would read as on again.
  m->settings.transfer_pak_enabled[port] = launcher_model_tpak_enabled(m, port) ? -1 : 1;
}

// ---- Other options --------------------------------------------------------------------------------

void launcher_model_toggle_zapper_mouse(LauncherModel *m) {
  if (!m || !m->host.zapper_offered) return;
  const bool was_on = m->zapper_mouse_on;
  m->zapper_mouse_on = !was_on;
  // With host_bindings the choice goes to the settings as 1 or -1; otherwise the binds take both
  // flags in one call, so the unchanged crosshair state goes along.
  if (m->host.host_bindings)
    m->settings.zapper_mouse = was_on ? -1 : 1;
  else
    launcher_binds_set_zapper(m->zapper_mouse_on, m->zapper_crosshair_on);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel *m) {
  if (!m || !m->host.zapper_offered) return;
  const bool was_on = m->zapper_crosshair_on;
  m->zapper_crosshair_on = !was_on;
  if (m->host.host_bindings)
    m->settings.zapper_crosshair = was_on ? -1 : 1;
  else
    launcher_binds_set_zapper(m->zapper_mouse_on, m->zapper_crosshair_on);
}

int launcher_model_virtual_stylus_available(const LauncherModel *m) { return m && m->host.virtual_stylus_offered; }

int launcher_model_virtual_stylus_enabled(const LauncherModel *m) {
  // Zero counts as on, so an untouched setting means enabled; the toggle moves 0 to -1, then to 1.
  return launcher_model_virtual_stylus_available(m) && m->settings.virtual_stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel *m) {
  if (launcher_model_virtual_stylus_available(m)) m->settings.virtual_stylus = m->settings.virtual_stylus < 0 ? 1 : -1;
}

void launcher_model_set_solar_zip(LauncherModel *m, const char *zip) {
  if (m && m->host.solar_offered) copy_trimmed(m->settings.solar_zip, sizeof m->settings.solar_zip, zip);
}

void launcher_model_set_solar_country(LauncherModel *m, const char *country) {
  if (m && m->host.solar_offered) copy_trimmed(m->settings.solar_country, sizeof m->settings.solar_country, country);
}

void launcher_model_set_solar_source(LauncherModel *m, int source) {
  if (m && m->host.solar_offered) m->settings.solar_source = source ? 1 : 0;
}

void launcher_model_set_solar_manual_step(LauncherModel *m, int step) {
  if (m && m->host.solar_offered) m->settings.solar_manual_step = std::clamp(step, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel *m, int lux) {
  // Out-of-range values are clamped, not refused: 200 is stored as 300.
  if (m && m->host.solar_offered) m->settings.solar_full_sun = std::clamp(lux, 300, 1200);
}

void launcher_model_import_sram(LauncherModel *m, const char *path) {
  if (!m || empty(m->host.sram_path) || empty(path)) return;
  // The backup comes first because the copy replaces the save; when the backup name is too long,
  // nothing is imported.
  if (back_up_save(m->host.sram_path)) lm_copy_file(path, m->host.sram_path);
}

void launcher_model_clear_sram(LauncherModel *m) {
  if (!m || empty(m->host.sram_path)) return;
  if (back_up_save(m->host.sram_path)) std::remove(m->host.sram_path);
}

void launcher_model_toggle_msu1(LauncherModel *m) {
  if (m && m->host.msu1_offered) m->settings.msu1_enabled = m->settings.msu1_enabled ? 0 : 1;
}

void launcher_model_set_msu1_dir(LauncherModel *m, const char *dir) {
  if (m && m->host.msu1_offered) copy_text(m->settings.msu1_dir, dir);
}

void launcher_model_toggle_integer_scale(LauncherModel *m) {
  if (m && m->host.integer_scale_offered) m->settings.integer_scale = m->settings.integer_scale ? 0 : 1;
}

void launcher_model_toggle_hdpack(LauncherModel *m) {
  if (m && m->host.hd_pack_offered) m->settings.hd_pack = m->settings.hd_pack ? 0 : 1;
}

void launcher_model_set_hdpack_dir(LauncherModel *m, const char *dir) {
  if (m && m->host.hd_pack_offered) copy_text(m->settings.hd_pack_dir, dir);
}

void launcher_model_set_audio_device(LauncherModel *m, const char *name) {
  if (m) copy_text(m->settings.audio_device, name);
}

const char *launcher_model_audio_device_label(const LauncherModel *m) {
  // The text in brackets is for display only, and the setting stays empty. For a named device the
  // pointer leads into the model.
  return m && m->settings.audio_device[0] ? m->settings.audio_device : "(system default)";
}

}  // extern "C"
