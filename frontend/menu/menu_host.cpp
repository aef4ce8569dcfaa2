// frontend/menu/menu_host.cpp — see menu_host.h.
//
// Index: services; the table's operations; snapshot and restart bits;
// attach, hooks and teardown; status text.
#include "frontend/menu/menu_host.h"

#include <cstdio>
#include <filesystem>

#include "diag/log.h"
#include "diag/switches.h"
#include "disc/disc_tray.h"
#include "frontend/menu/fallback_menu.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/menu/menu_host_internal.h"
#include "platform/runtime_paths.h"
#include "state/netplay/psx_netplay.h"

// Guards the video snapshot and its pending post, the netplay flag, the mod posts and the quality
// selection. The pause, exit, binding and disc requests are exchanged atomically without it. It is
// not recursive, so code holding it must not call a function here that locks it again.
std::mutex g_ovl_mu;
MenuHostState g_ovl;

namespace {

// ---- Services ---------------------------------------------------------------------------------

const MenuHostServices kNoServices{};
// Never null: registering null puts the neutral table back. Callers therefore test only the slot
// they need, not the table.
const MenuHostServices *s_services = &kNoServices;

const MenuHostServices &svc() { return *s_services; }

// ---- The table's operations (any thread) ------------------------------------------------------

int mh_set_paused(int paused) {
  {
    std::lock_guard<std::mutex> hold(g_ovl_mu);
    // Only pausing is refused during netplay; a request to resume always gets through. The 1
    // returned below means the request was posted, not that the game has already paused.
    if (paused && g_ovl.netplay) return 0;
  }
  g_ovl.pause_wanted.exchange(paused ? 1 : 0);
  return 1;
}

// Answers from the snapshot, so it can lag behind mh_netplay_now, which asks the live session.
int mh_netplay_active() {
  std::lock_guard<std::mutex> hold(g_ovl_mu);
  return g_ovl.netplay;
}

void mh_video_get(PsxHostVideoSettings *out) {
  if (!out) return;
  std::lock_guard<std::mutex> hold(g_ovl_mu);
  *out = g_ovl.video_current;
}

// There is one slot, so a second request before the main thread drains it replaces the first. The
// inner scope releases the mutex before mh_restart_bits, which locks it too; holding it across
// that call would deadlock.
int mh_video_apply(const PsxHostVideoSettings *settings) {
  if (!settings) return 0;
  {
    std::lock_guard<std::mutex> hold(g_ovl_mu);
    g_ovl.video_post = *settings;
    g_ovl.video_pending = 1;
  }
  return mh_restart_bits(settings);
}

// Unlike video requests, mod changes queue up, so none replaces another. A null option is posted
// as an empty name and answers 0 without asking the mod runtime.
int mh_mod_set(const char *package, const char *feature, const char *option, const char *value) {
  if (!package || !feature || !value || mh_netplay_now()) return 0;
  std::lock_guard<std::mutex> hold(g_ovl_mu);
  g_ovl.mod_posts.push_back({package, feature, option ? option : "", value});
  // The one call out under the lock: the answer must match the posted entry.
  if (!option) return 0;
  return svc().mod_option_live_capable ? svc().mod_option_live_capable(package, feature) : 0;
}

void mh_reload_bindings() { g_ovl.reload_binds.exchange(1); }

void mh_request_exit(int kind) {
  // Stored one higher than the kind, so even kind 0 differs from a flag of 0. A kind outside the
  // range is stored as 1.
  g_ovl.exit.exchange(kind >= kPsxMenuExitQuit && kind <= kPsxMenuExitRelaunch ? kind + 1 : 1);
}

int mh_disc_count() { return psx_disc_tray_disc_count(); }
int mh_disc_mounted() { return psx_disc_tray_mounted_disc(); }
const char *mh_disc_path(int disc) { return psx_disc_tray_disc_path(disc); }

// Answers -1 for a disc that does not exist, 3 during netplay and 0 once posted. Posting only
// records the number; a later request overwrites an earlier one.
int mh_disc_insert(int disc) {
  if (disc <= 0 || disc > psx_disc_tray_disc_count()) return -1;
  if (mh_netplay_now()) return 3;
  g_ovl.disc_req.exchange(disc);
  return 0;
}

// ---- Hooks ------------------------------------------------------------------------------------

int ovl_sink(const SDL_Event *event, void *) {
  // Without an attached provider the answer is 0, which leaves the event to the game.
  const PsxMenuProvider *p = g_ovl.on ? g_ovl.provider : nullptr;
  return p && p->event ? p->event(p->user, event) : 0;
}

// Presenting thread. The provider stays set until the teardown, which
// removes this hook (waiting for a draw in flight) before it detaches.
void ovl_draw(int width, int height, void *) {
  const PsxMenuProvider *p = g_ovl.provider;
  if (p && p->draw) p->draw(p->user, width, height);
}

std::string beside(const std::filesystem::path &dir, const char *name) { return (dir / name).string(); }

// A provider's name as a JSON string body: quotes and backslashes escaped,
// control characters left out.
std::string json_text(const char *text) {
  std::string out;
  for (const char *c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    // The cast keeps bytes from 0x80 up, which a signed char would make negative and drop, so
    // UTF-8 names survive. A"B comes out as A\"B.
    if (static_cast<unsigned char>(*c) >= 0x20) out += *c;
  }
  return out;
}

}  // namespace

// Does not take g_ovl_mu itself, which lets mh_refresh_snapshot call it with the mutex held.
bool mh_netplay_now() { return (svc().netplay_active ? svc().netplay_active() : psx_netplay_active()) != 0; }

extern "C" {

int g_ovl_launch_to_start = 0;

// Filled by position, so the entries must follow the field order of PsxMenuHost.
PsxMenuHost g_menu_host = {
    kPsxMenuHostVersion, mh_set_paused,         mh_netplay_active,        mh_video_get,
    mh_video_apply,      mh_mod_set,            mh_reload_bindings,       mh_request_exit,
    mh_disc_count,       mh_disc_mounted,       mh_disc_path,             mh_disc_insert,
    mh_launcher_game_info, mh_launcher_settings_get, mh_launcher_settings_apply, nullptr,
    0,
};

// Keeps the pointer, not a copy, so the table must outlive its use here.
void menu_host_set_services(const MenuHostServices *services) { s_services = services ? services : &kNoServices; }

const MenuHostServices &menu_host_services(void) { return svc(); }

// ---- Snapshot and restart bits ------------------------------------------------------------

void mh_refresh_snapshot(void) {
  // The video services are asked before the mutex is taken, so the table's other callers don't
  // wait on them.
  PsxHostVideoSettings live{};
  if (svc().video_current) svc().video_current(&live);
  g_ovl.res_live_capable = svc().video_res_live_refresh ? svc().video_res_live_refresh() : 0;
  std::lock_guard<std::mutex> hold(g_ovl_mu);
  // The first refresh after start or teardown fixes the boot settings; later ones move only the
  // current settings. Restart bits are measured against both.
  if (!g_ovl.boot_valid) {
    g_ovl.video_boot = live;
    g_ovl.boot_valid = true;
  }
  // The window scale never changes while the game runs.
  live.internal_scale = g_ovl.video_boot.internal_scale;
  g_ovl.video_current = live;
  g_ovl.netplay = mh_netplay_now() ? 1 : 0;
  mh_refresh_quality_locked(live);
}

int mh_restart_bits(const PsxHostVideoSettings *proposed) {
  if (!proposed) return 0;
  std::lock_guard<std::mutex> hold(g_ovl_mu);
  const PsxHostVideoSettings &current = g_ovl.video_current;
  // Starts from the boot settings but takes the resolution and supersampling the renderer has
  // applied since, so a scale already changed live is not counted as still waiting for a restart.
  PsxHostVideoSettings applied = g_ovl.video_boot;
  if (svc().video_res_applied) svc().video_res_applied(&applied.internal_resolution, &applied.supersampling);
  const int backend = psx_host_video_restart_bits_backend(&applied, proposed, 0);
  // A change needs a restart only when it differs both from what the
  // renderer was built with and from what runs now.
  uint32_t bits = uint32_t(backend & psx_host_video_restart_bits(&current, proposed));
  // The scale bit is also taken on a plain difference from the current resolution or
  // supersampling, in case the comparison above did not report it. It still needs the backend's
  // agreement.
  if (proposed->internal_resolution != current.internal_resolution ||
      proposed->supersampling != current.supersampling)
    bits |= uint32_t(backend & kVideoRestartScale);
  constexpr int kLiveDuringMatch = kVideoLiveFullscreen | kVideoLiveScanlines | kVideoLiveAntialiasing;
  // During a match, live changes other than these three set bit 31, which makes the result
  // negative. Switching only fullscreen leaves nothing after the mask, so the bit stays clear.
  if (g_ovl.netplay && (psx_host_video_live_changes(&current, proposed) & ~kLiveDuringMatch)) bits |= 1u << 31;
  return int(bits);
}

// ---- Attach, hooks and teardown ------------------------------------------------------------

void velder_overlay_setup(const char *program_path, const char *game_name) {
  // Runs before the checks that may decline the attach, so the quality data is prepared even when
  // no menu appears. It is skipped while a provider is attached.
  if (svc().quality_active && svc().quality_active() && !g_ovl.on) {
    const char *summary = nullptr, *reason = nullptr;
    int tier = -1;
    if (svc().quality_probe) svc().quality_probe(&summary, &reason, &tier);
    g_ovl.q_summary = summary ? summary : "";
    g_ovl.q_reason = reason ? reason : "";
    // Shifted by one so that 0 can mean no tier: 2 becomes 3, and -1 or anything above 3 becomes
    // 0.
    g_ovl.q_detected = tier >= 0 && tier <= 3 ? tier + 1 : 0;
    // The display height, or the configured cap of a matched resolution
    // when that is smaller.
    const int display = svc().display_height ? svc().display_height() : 0;
    const int cap = svc().match_max_lines ? svc().match_max_lines() : 0;
    // With a 2160-line display and a cap of 1440 this stores 1440; with no cap, or one of 2160 or
    // more, it stores 2160. An unknown display stays 0 whatever the cap.
    if (svc().quality_store_display_height) svc().quality_store_display_height(cap > 0 && cap < display ? cap : display);
    {
      std::lock_guard<std::mutex> hold(g_ovl_mu);
      g_ovl.q_sel = psxq::MenuSelection{};
    }
    mh_refresh_snapshot();
  }
  const bool overlay_allowed = psx_switch_rule("PSX_OVERLAY", PSX_SWITCH_DEFAULT_ON) != 0;
  const PsxMenuProvider *provider = psx_menu_provider();
  g_menu_host.default_selection = 0;
  if (!provider) {
    provider = velder_ui_psx_menu_provider();
    g_menu_host.default_selection = 1;
  }
  // A second call while attached stops here, before the paths and strings the provider may be
  // using are rewritten.
  if (!provider || g_ovl.on) return;
  if (!svc().opengl_active || !svc().opengl_active()) return;
  if (svc().headless && svc().headless()) return;
  if (!overlay_allowed) return;

  g_ovl.name = game_name ? game_name : "";
  g_ovl.argv0 = program_path ? program_path : "";
  const std::filesystem::path dir = exe_dir_from_argv(program_path);
  g_ovl.keybinds = beside(dir, "keybinds.ini");
  g_ovl.config = beside(dir, "config.ini");
  g_ovl.assets = beside(dir, "assets");
  // Points into g_ovl.assets, so that string must not change while a provider can read the table.
  g_menu_host.assets_dir = g_ovl.assets.c_str();
  // The provider receives the table in attach and may query it at once, so the snapshot has to be
  // filled first.
  mh_refresh_snapshot();

  if (!provider->attach) return;
  SDL_Window *window = svc().window ? svc().window() : nullptr;
  void *context = svc().gl_context ? svc().gl_context() : nullptr;
  // A refusal returns before any hook is installed, and the fallback menu stays as it was.
  if (!provider->attach(provider->user, window, context, &g_menu_host)) return;
  // Set before the draw hook goes in, because the presenting thread may run ovl_draw as soon as it
  // is installed.
  g_ovl.provider = provider;
  psx_host_set_input_sink(ovl_sink, nullptr);
  psx_host_overlay_set_draw_cb(ovl_draw, nullptr);
  g_ovl.on = true;
  psx_runtime_menu_set_fallback_enabled(0);
  psx_log_out("quorvalen: in-game menu ready (%s)\n", provider->name ? provider->name : "provider");
}

void velder_overlay_teardown(void) {
  // Must come first and from outside a draw: only then does the removal wait for a running draw,
  // so detach can't pull the provider away under it.
  psx_host_overlay_set_draw_cb(nullptr, nullptr);
  psx_host_set_input_sink(nullptr, nullptr);
  psx_host_set_ui_capture(0);
  if (g_ovl.pause_held) {
    psx_host_pause_pop();
    g_ovl.pause_held = false;
  }
  // Drops a pause request not yet served, so it can't pause the game under the next provider.
  g_ovl.pause_wanted.exchange(0);
  const PsxMenuProvider *p = g_ovl.provider;
  if (g_ovl.on && p && p->detach) p->detach(p->user);
  g_ovl.on = false;
  g_ovl.provider = nullptr;
  g_ovl.boot_valid = false;  // the next renderer's settings are the next boot snapshot
  psx_runtime_menu_set_fallback_enabled(1);
}

int velder_overlay_attached(void) { return g_ovl.on ? 1 : 0; }

const PsxMenuProvider *velder_overlay_provider(void) { return g_ovl.on ? g_ovl.provider : nullptr; }

// ---- Status text --------------------------------------------------------------------------

int psx_debug_menu_host_json(char *buf, size_t size) {
  // Before the attach this names the registered provider, not the built-in one, so the name is
  // empty when none is registered.
  const PsxMenuProvider *p = g_ovl.on ? g_ovl.provider : psx_menu_provider();
  const std::string name = json_text(p && p->name ? p->name : "");
  const int open = g_ovl.on && p && p->is_open ? (p->is_open(p->user) ? 1 : 0) : 0;
  int netplay;
  PsxHostVideoSettings v;
  {
    // Copies under the lock and formats after it, so the text shows one consistent snapshot
    // without holding up other threads.
    std::lock_guard<std::mutex> hold(g_ovl_mu);
    netplay = g_ovl.netplay;
    v = g_ovl.video_current;
  }
  char scratch[1];
  // A null or empty buffer is swapped for one byte, so snprintf still returns the full length and
  // a caller can measure before allocating.
  if (!buf || size == 0) {
    buf = scratch;
    size = 1;
  }
  return std::snprintf(
      buf, size,
      "\"provider\":\"%s\",\"attached\":%d,\"default_selection\":%d,\"open\":%d,\"paused\":%d,\"pause_depth\":%d,"
      "\"ui_capture\":%d,\"netplay\":%d,\"texture_filter\":%d,\"fmv_filter\":%d,\"present_linear\":%d,"
      "\"fullscreen\":%d,\"render_thread\":%d,\"frame_generation\":%d,\"disc_count\":%d,\"disc_mounted\":%d",
      name.c_str(), g_ovl.on ? 1 : 0, g_menu_host.default_selection, open, g_ovl.pause_held ? 1 : 0, psx_host_pause_depth(),
      psx_host_ui_capture_active(), netplay, v.texture_filter, v.fmv_filter, v.antialiasing, v.fullscreen,
      v.render_thread, v.frame_generation, psx_disc_tray_disc_count(), psx_disc_tray_mounted_disc());
}

}  // extern "C"
