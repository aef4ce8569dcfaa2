// mods/runtime/guest_memory.cpp — the plain-function mod API for guest
// memory, the current feature's resources, the texture pack, the internal
// resolution request and the display and widescreen forwards.
//
// In own-view netplay a plugin of the netplay class "host_output" observes
// the game without changing it: inside the host-output scope reads peek and
// writes vanish, and such a plugin's writes vanish outside it too. Emulation
// thread only; nothing throws to the plugin.
#include "mods/runtime/guest_memory.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "diag/log.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/guest_machine.h"
#include "mods/runtime/machine_services.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_state.h"
#include "platform/printable.h"

namespace QuorvalenV4 {
namespace {

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kMinResolution = 120;
constexpr uint32_t kMaxResolution = 8192;
// Includes the terminating zero. A longer pack path fails in psx_mod_current_resource_path and is
// treated like a missing one.
constexpr size_t kPackPathBytes = 4096;
constexpr size_t kTextureErrorBytes = 512;

// Internal resolution lines a plugin asked for; 0 none. Reset every session.
uint32_t s_internal_resolution = 0;

// Starts with every slot null, so until a table is registered the entries below refuse, do nothing
// or return 0.
ModGuestServices s_guest = {};

// Depends on the plugin being run at the moment: with no current plugin this is false, and writes
// are dropped only if the host-output scope is active.
bool dropping_plugin() {
  const RuntimeMods &s = runtime_state();
  return s.netplay_own_view && s.current_plugin && s.current_plugin->netplay_host_output;
}

bool writes_vanish() { return psx_mod_host_output_scope() || dropping_plugin(); }

// Reads the whole aligned word around the address, so callers shift their byte or half out of it.
// A failed peek reads as 0 and cannot be told from a stored 0.
uint32_t peek(uint32_t address) {
  uint32_t word = 0;
  return mod_machine().peek_word(address & ~3u, &word) ? word : 0;
}

// The committed plan's resource of the current plugin's feature.
const ModResolution::Resource *current_resource(const char *id, bool with_bytes) {
  const RuntimeMods &s = runtime_state();
  const ModResolution::Plugin *p = s.current_plugin;
  // Resources are visible only to code running in a plugin's context, and only once a plan has
  // been committed.
  if (!id || !*id || !p || !s.commit_done) return nullptr;
  for (const ModResolution::Resource &r : s.committed_plan.resources) {
    // Ids are matched within one package and feature, so two features may use the same id for
    // different resources. The first match in plan order wins.
    if (r.package != p->package || r.feature != p->feature || r.id != id) continue;
    // An entry without loaded bytes is passed over and the search goes on, so a later entry with
    // the same id can still answer.
    if (with_bytes && !r.media) continue;
    // Points into the committed plan, so it must not be kept beyond a change of that plan.
    return &r;
  }
  return nullptr;
}

// The folder is the player's (or a mod's) and may be named anything; the
// texture session's errors quote it as the file system wrote it.
std::string printable(const char *text) {
  return qv::platform::printable_text(text, qv::platform::PrintableForm::kOneLine);
}

void log_texture_error(const char *error) { psx_log("quorvalen: HD textures: %s\n", printable(error).c_str()); }

}  // namespace

// Copies the table, so the caller's struct need not outlive the call, while references obtained
// from mod_guest() stay valid and see the new slots.
void mod_runtime_set_guest_services(const ModGuestServices *services) { s_guest = services ? *services : ModGuestServices{}; }
const ModGuestServices &mod_guest() { return s_guest; }

}  // namespace QuorvalenV4

using namespace QuorvalenV4;

extern "C" {

// ---- Guest memory -------------------------------------------------------------

uint32_t psx_mod_read_byte(uint32_t address) {
  // Picks the byte in little-endian order: for an address ending in 6 the shift is 16, so a word
  // of 0x44332211 gives 0x33.
  if (psx_mod_host_output_scope()) return (peek(address) >> ((address & 3u) * 8)) & 0xFFu;
  return mod_machine().read_byte(address) & 0xFFu;
}

uint32_t psx_mod_read_half(uint32_t address) {
  // Only bit 1 of the address chooses the half, so in this scope an odd address reads the half
  // that contains it.
  if (psx_mod_host_output_scope()) return (peek(address) >> ((address & 2u) * 8)) & 0xFFFFu;
  return mod_machine().read_half(address) & 0xFFFFu;
}

uint32_t psx_mod_read_word(uint32_t address) {
  // In this scope an unaligned address reads the aligned word that contains it.
  if (psx_mod_host_output_scope()) return peek(address);
  return mod_machine().read_word(address);
}

void psx_mod_write_byte(uint32_t address, uint32_t value) {
  if (!writes_vanish()) mod_machine().host_write_byte(address, value & 0xFFu);
}

void psx_mod_write_half(uint32_t address, uint32_t value) {
  // A dropped write and a missing service look the same to the plugin, as nothing is returned.
  if (!writes_vanish() && s_guest.host_write_half) s_guest.host_write_half(address, value & 0xFFFFu);
}

void psx_mod_write_word(uint32_t address, uint32_t value) {
  if (!writes_vanish() && s_guest.host_write_word) s_guest.host_write_word(address, value);
}

void psx_mod_write_code_word(uint32_t address, uint32_t value) {
  // Tested once for both steps below, so code is not marked as modified when the word itself was
  // not written.
  if (writes_vanish() || !s_guest.host_write_word) return;
  s_guest.host_write_word(address, value);
  // Code compiled for this word must be taken as modified.
  mod_machine().mark_executable_range(address & kPhysicalMask, 4);
}

uint32_t psx_mod_alloc_guest_memory(uint32_t size, uint32_t alignment) {
  if (psx_mod_host_output_scope() || !s_guest.mod_memory_alloc) return 0;
  return s_guest.mod_memory_alloc(size, alignment);
}

uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t size, uint32_t alignment) {
  if (psx_mod_host_output_scope() || !s_guest.gpu_dma_memory_alloc) return 0;
  return s_guest.gpu_dma_memory_alloc(size, alignment);
}

// ---- Resources of the current feature --------------------------------------------

int psx_mod_current_resource_path(const char *resource_id, char *buffer, uint32_t buffer_size) {
  // Cleared first, so every failure with a usable buffer leaves an empty string in place of old
  // contents.
  if (buffer && buffer_size) buffer[0] = '\0';
  if (!resource_id || !*resource_id || !buffer || buffer_size == 0) return 0;
  const ModResolution::Resource *r = current_resource(resource_id, false);
  if (!r) return 0;
  const std::string path = r->path.string();  // UTF-8 on this host
  // The terminator needs room too: a path of 10 bytes takes a buffer of 11. A path that does not
  // fit is refused, not cut short.
  if (path.empty() || buffer_size < path.size() + 1) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return 1;
}

int psx_mod_current_resource_bytes(const char *resource_id, const uint8_t **data, uint64_t *size) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  if (!resource_id || !*resource_id || !data || !size) return 0;
  // Asking for bytes guarantees that a found resource has media, so it can be dereferenced below.
  // The plugin gets a pointer to the bytes themselves, not a copy: it must not free them or use
  // them after the media is gone.
  const ModResolution::Resource *r = current_resource(resource_id, true);
  if (!r) return 0;
  *data = r->media->data();
  *size = r->media->size();
  return 1;
}

// ---- HD textures ---------------------------------------------------------------------

int psx_mod_set_hd_texture_pack(const char *resource_id, int replacements, int dump) {
  char path[kPackPathBytes];
  // Looks the id up for the current plugin, so this works only from within a plugin's context.
  if (!psx_mod_current_resource_path(resource_id, path, sizeof path)) {
    psx_log("quorvalen: HD textures require a selected pack folder\n");
    return 0;
  }
  // Preset for the case that the service is absent; a configure that fails is expected to replace
  // it with its own sentence.
  char error[kTextureErrorBytes] = "texture packs are not available in this program";
  if (!s_guest.hd_textures_configure ||
      !s_guest.hd_textures_configure(path, replacements, dump, error, sizeof error)) {
    log_texture_error(error);
    return 0;
  }
  psx_log_out("quorvalen: HD textures: %s (replacements %s, dumping %s)\n", printable(path).c_str(),
              replacements ? "on" : "off", dump ? "on" : "off");
  return 1;
}

int psx_mod_set_hd_texture_dump(int on) {
  if (!s_guest.hd_textures_pack_configured || !s_guest.hd_textures_set_dump_enabled) return 0;
  // The switch acts on a configured pack, so without one the request is refused and not remembered
  // for later.
  if (!s_guest.hd_textures_pack_configured()) return 0;
  s_guest.hd_textures_set_dump_enabled(on);
  return 1;
}

int psx_mod_reload_hd_texture_pack(void) {
  char error[kTextureErrorBytes] = "texture packs are not available in this program";
  const int result = s_guest.hd_textures_reload ? s_guest.hd_textures_reload(error, sizeof error) : 0;
  // A nonzero result is passed through as the service gave it, not reduced to 1.
  if (result) return result;
  log_texture_error(error);
  return 0;
}

// ---- Internal resolution ----------------------------------------------------------------

int psx_mod_set_internal_resolution(uint32_t lines) {
  // 0 is accepted and withdraws an earlier request. Values such as 119 or 8193 are refused and
  // leave the earlier request standing.
  if (lines != 0 && (lines < kMinResolution || lines > kMaxResolution)) return 0;
  s_internal_resolution = lines;
  return 1;
}

// The cast cannot overflow, since the setter admits nothing above 8192.
int psx_mod_internal_resolution_request(void) { return int(s_internal_resolution); }
void psx_mod_internal_resolution_reset(void) { s_internal_resolution = 0; }

// ---- Display and widescreen ------------------------------------------------------------------

int psx_mod_display_width(void) { return s_guest.display_width ? s_guest.display_width() : 0; }
// Like the other forwards down to the end, this reads 0 when the service is missing. None of them
// tests the host-output scope, so tags and queries from a host-output hook still reach their
// service, unlike its guest memory writes.
int psx_mod_display_height(void) { return s_guest.display_height ? s_guest.display_height() : 0; }
int psx_mod_widescreen_x_margin(void) { return s_guest.ws_x_margin ? s_guest.ws_x_margin() : 0; }
// Takes the configured reveal, a different service from the margin above, so the two values need
// not agree.
int psx_mod_widescreen_view_x_margin(void) {
  return s_guest.ws_configured_x_reveal ? s_guest.ws_configured_x_reveal() : 0;
}
int psx_mod_tag_hud_primitive(uint32_t packet, int32_t anchor) {
  return s_guest.ws_tag_hud_primitive ? s_guest.ws_tag_hud_primitive(packet, anchor) : 0;
}
// Uses its own slot and not the one behind psx_mod_tag_hud_primitive, so a program may provide
// either without the other.
uint32_t psx_mod_anchor_hud_primitive(uint32_t packet, int32_t anchor) {
  return s_guest.ws_tag_hud_prim ? s_guest.ws_tag_hud_prim(packet, anchor) : 0;
}
int psx_mod_tag_world_primitive(uint32_t packet, int32_t flag) {
  return s_guest.ws_tag_world_primitive ? s_guest.ws_tag_world_primitive(packet, flag) : 0;
}
uint32_t psx_mod_tag_screen_mask_quad(uint32_t packet) {
  return s_guest.ws_tag_screen_mask_quad ? s_guest.ws_tag_screen_mask_quad(packet) : 0;
}
uint32_t psx_mod_tag_radial_screen_mask_quad(uint32_t packet, float radius_factor) {
  return s_guest.ws_tag_radial_screen_mask_quad ? s_guest.ws_tag_radial_screen_mask_quad(packet, radius_factor) : 0;
}
uint32_t psx_mod_tag_feedback_rect(uint32_t packet) {
  return s_guest.ws_tag_feedback_rect ? s_guest.ws_tag_feedback_rect(packet) : 0;
}
int psx_mod_set_adaptive_backdrop_preload(int flag) {
  return s_guest.ws_set_adaptive_backdrop_preload ? s_guest.ws_set_adaptive_backdrop_preload(flag) : 0;
}

}  // extern "C"
