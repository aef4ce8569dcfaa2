// frontend/menu/menu_host_internal.h — the menu host's state, shared by the
// table and snapshot (menu_host.cpp), the launcher records
// (menu_host_records.cpp) and the host pause service (pause_service.cpp).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/menu/menu_host.h"
#include "frontend/quality/quality_choice.h"
#include "launcher/launcher_records.h"

struct MenuHostModPost {
  std::string package, feature, option, value;  // option empty: the feature's switch
};

// Guards the menu host's mailbox and snapshot (the first block of
// MenuHostState); taken before the applied-resolution lock, never after.
extern std::mutex g_ovl_mu;

struct MenuHostState {
  // ---- Guarded by g_ovl_mu ---------------------------------------------------------------------
  PsxHostVideoSettings video_current{};  // the live settings at the last refresh
  PsxHostVideoSettings video_boot{};     // as the renderer came up
  PsxHostVideoSettings video_post{};     // one posted change; a later post replaces it
  uint8_t video_pending = 0;
  std::unique_ptr<VelderLauncherCSettings> ls_post;  // one posted launcher settings record
  uint8_t ls_pending = 0;
  std::vector<MenuHostModPost> mod_posts;  // in posting order
  uint8_t netplay = 0;                     // netplay at the last refresh
  psxq::Rows q_live;                       // quality rows of the running system
  psxq::MenuSelection q_sel;               // what the player picked in a launcher panel
  int q_preset = 0, q_base = 0;            // tier + 1, 0 none
  // ---- Request flags: any thread stores, the main thread exchanges to 0 -----------------------
  std::atomic<int> exit{0};          // 0 none, 1 quit, 2 to the launcher, 3 relaunch
  std::atomic<int> reload_binds{0};  // 1: reload key and pad bindings
  std::atomic<int> disc_req{0};      // 1-based disc to insert, 0 none
  std::atomic<int> pause_wanted{0};  // the provider wants the game held
  // ---- Main thread ----------------------------------------------------------------------------
  bool on = false;                         // a provider is attached
  const PsxMenuProvider *provider = nullptr;
  bool pause_held = false;                 // the "overlay" pause entry is pushed
  bool boot_valid = false;
  int res_live_capable = 0;
  std::string name, argv0, keybinds, config, assets;
  std::string q_summary, q_reason;
  int q_detected = 0;  // detected tier + 1, 0 none
};
extern MenuHostState g_ovl;

// Whether a netplay session runs now (the services' answer, else the
// netplay interface's).
bool mh_netplay_now();
// The quality part of the snapshot refresh (mu held).
void mh_refresh_quality_locked(const PsxHostVideoSettings &live);
// A launcher settings record applied on the main thread (pause service).
void mh_apply_launcher_settings(const VelderLauncherCSettings &settings);
// Output lines of an internal scale factor over the native reference lines.
int mh_lines_of_scale(int scale, int reference_lines);
// The video record a launcher settings record implies, from the given current one.
PsxHostVideoSettings mh_video_from_launcher(const PsxHostVideoSettings &current, const VelderLauncherCSettings &s);
