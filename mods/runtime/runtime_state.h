// mods/runtime/runtime_state.h — the mod runtime's one session record and its
// module state, shared by the files of mods/runtime only.
//
// Everything here belongs to the emulation (main) thread while the game
// runs; before boot the launcher's mod-commit thread may commit, never at the
// same time (the frontend does not run the game during a commit). No lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mods/mod_plugins.h"
#include "mods/mod_services.h"
#include "mods/package/mod_packages.h"
#include "mods/runtime/runtime_events.h"

namespace QuorvalenV4 {

// One run of sectors a plugin appends after the disc's last sector, and one
// CD audio track; filled by the appended disc content while activation is
// open, emptied whenever a plan is installed or activated. The pointers
// reach into resource bytes the committed plan keeps loaded.
struct ModDiscExtent {
  uint32_t first_lba = 0;
  uint32_t count = 0;
  const uint8_t *sectors = nullptr;  // count 2,336-byte Mode 2 sectors (no sync, no header)
};
struct ModCddaTrack {
  uint32_t first_lba = 0;   // in the CD-audio view
  uint32_t length = 0;      // sectors
  uint32_t source_lba = 0;  // the disc's first sector when data is null
  const uint8_t *data = nullptr;  // length 2,352-byte audio sectors, or null: the disc's own
};

using ModSectorIndex = std::map<uint32_t, std::vector<uint64_t>>;  // sector to indices into the plan

// The session record. The owner of each field (who writes it) is named
// beside it; the last three fields are the plugin context, saved and
// restored around every call into plugin code (PluginCall).
struct RuntimeMods {
  std::vector<ModDiscExtent> disc_extents;  // appended disc content
  std::vector<ModCddaTrack> cdda_tracks;    // appended disc content
  uint32_t extent_start = 0;                // LBA of the first appended extent; 0 none
  uint8_t activation_open = 0;              // activation: 1 while activation callbacks run
  ModPackageManager catalog;                // initialisation, commit (save), launcher edits
  ModResolution committed_plan;             // installation; valid cleared by an arming failure
  ModResolution last_resolution;            // installation: every plan handed to it, refused ones too
  ModSectorIndex raw_write_index;           // installation: 2,352-byte sector to disc_raw writes starting there
  ModSectorIndex user_write_index;          // installation: 2,048-byte sector to disc_user writes starting there
  ModSectorIndex raw_overlay_index;         // installation: raw sector to the raw overlays covering it
  ModSectorIndex user_overlay_index;        // installation: user sector to the user overlays covering it
  std::string game_id;                      // initialisation
  std::string error_text;                   // the last error or refusal text
  std::string image_sha256;                 // initialisation: fingerprint of the start-up disc, or empty
  std::string disc_digest;                  // commit: digest of digest_disc_path, or empty
  std::filesystem::path digest_disc_path;   // commit: the disc disc_digest was measured on
  std::filesystem::path effective_disc_path;  // installation: the derived disc, empty for the stock one
  uint32_t entry_address = 0;               // initialisation: game entry & 0x1FFFFFFF
  uint8_t initialized = 0;                  // initialisation: 1 after success
  uint8_t commit_done = 0;                  // installation: a plan was installed since initialisation
  uint8_t main_writes_done = 0;             // game entry: main_exe writes applied or rejected
  uint8_t main_writes_rejected = 0;         // game entry: rejected (a guard failed); cleared with the above
  uint8_t disc_patches_enabled = 0;         // mod_runtime_enable_disc_patches
  uint8_t disc_plan_rejected = 0;           // a disc guard failed; patching off until re-initialised
  uint8_t netplay_own_view = 0;             // own-view netplay; cleared by every offline commit
  // Whether a package of committed_plan asked for isolated savestates; taken
  // at installation, so the scope never reads the catalog's package records
  // (a launcher edit may replace them while the plan stays committed).
  uint8_t committed_isolated = 0;
  const ModResolution::Plugin *current_plugin = nullptr;  // plan plugin whose code runs now
  CPUState *current_cpu = nullptr;                        // CPU state of the running function hook
  uint8_t finish_requested = 0;                           // set by psx_mod_finish_function
};

// The record, created on first use (thread-safe) and destroyed at exit.
RuntimeMods &runtime_state();

// Module state beside the record: created by static initialisation, empty.
// The boot sets the host's callbacks (frontend/boot/boot_sequence.cpp:
// mod_runtime_set_mounted_disc_resolver in set_up_roster,
// mod_runtime_set_progress_hook in apply_mod_session); a plugin sets its
// disc request provider through psx_mod_set_disc_request_provider.
struct RuntimeModule {
  int (*disc_request_provider)(int *ready) = nullptr;  // a plugin's disc request callback
  const ModResolution::Plugin *disc_request_owner = nullptr;
  ModMountedDiscPathFn mounted_disc_path = nullptr;    // the host's mounted-disc callbacks
  ModMountedDiscIndexFn mounted_disc_index = nullptr;
  ModProgressHookFn progress_hook = nullptr;           // heartbeat for long disc reads
  uint64_t vblanks = 0;                                // guest vblanks seen
  bool netplay_content_negotiation = false;
  bool hide_hidden_features = false;                   // for the launcher's provider table
  std::string override_activation_error;               // the last failed override arming
  std::string session_plan_fp;                         // fingerprint agreed for a netplay session
  // The HUD hooks of the session's plan plugins, in plan order, drawn
  // through the one host hook activation installs. Changed only by
  // activation, while no host hook is installed (its removal waited for the
  // draws in flight), and read by those draws on the presenting thread.
  std::vector<PsxModHudDrawFn> hud_hooks;
  std::unique_ptr<ModPackageManager> offline_manager_before_netplay;  // present while netplay replaces it
};
extern RuntimeModule g_runtime_module;

// Saves the plugin context, sets it for one call into plugin code and puts
// the saved one back when destroyed, also when the call unwinds.
class PluginCall {
 public:
  PluginCall(const ModResolution::Plugin *plugin, CPUState *cpu) : s_(runtime_state()) {
    saved_plugin_ = s_.current_plugin;
    saved_cpu_ = s_.current_cpu;
    saved_finish_ = s_.finish_requested;
    s_.current_plugin = plugin;
    s_.current_cpu = cpu;
    s_.finish_requested = 0;
  }
  ~PluginCall() {
    s_.current_plugin = saved_plugin_;
    s_.current_cpu = saved_cpu_;
    s_.finish_requested = saved_finish_;
  }
  PluginCall(const PluginCall &) = delete;
  PluginCall &operator=(const PluginCall &) = delete;

 private:
  RuntimeMods &s_;
  const ModResolution::Plugin *saved_plugin_;
  CPUState *saved_cpu_;
  uint8_t saved_finish_;
};

// Empties the three active hook tables and republishes their counts.
void clear_function_entry_hooks();

// Drops everything a plan armed in the session and forgets the plan: what
// initialisation resets besides the catalog and the identity fields.
void forget_committed_plan(RuntimeMods &s);
// forget_committed_plan, and the last resolution, the disc indexes, the
// derived disc, the error text, the game-entry and disc-patch flags and the
// live option overrides: what initialisation and clearing mods for netplay
// both reset.
void forget_installation(RuntimeMods &s);

// The fingerprint of a disc image (lowercase hex SHA-256 of its data file or
// of a CHD's decoded raw sectors); an empty path gives true and "".
bool sha256_file(const std::filesystem::path &image, std::string &fingerprint, std::string *error);

// Empties the command and counter tables.
void mod_clear_commands_and_counters_for_tests();

}  // namespace QuorvalenV4
