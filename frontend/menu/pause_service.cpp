// frontend/menu/pause_service.cpp — the host pause service: the in-game menu
// provider's requests turned into changes of the running game, once per host
// frame on the main thread. The fallback menu's loop is one of the host
// pause loops (frontend/video/frame/pause_loops.cpp).
#include "frontend/menu/pause_service.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diag/crash/crash_handlers.h"
#include "diag/log.h"
#include "disc/disc_tray.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/menu/menu_host_internal.h"
#include "frontend/menu/relaunch.h"

namespace {

const MenuHostServices &svc() { return menu_host_services(); }

// A missing provider, or one without is_open, counts as closed, and any non-zero answer becomes 1.
int provider_is_open() {
  const PsxMenuProvider *p = g_ovl.provider;
  return p && p->is_open ? (p->is_open(p->user) ? 1 : 0) : 0;
}

void provider_set_open(int open) {
  const PsxMenuProvider *p = g_ovl.provider;
  if (p && p->set_open) p->set_open(p->user, open);
}

// Pops only what this service pushed: pause_held keeps push and pop paired, so a call with nothing
// held does nothing.
void release_pause() {
  if (!g_ovl.pause_held) return;
  psx_host_pause_pop();
  g_ovl.pause_held = false;
}

// Falls back to _Exit when the service is absent or returns. _Exit runs no exit handlers and need
// not flush stdio, hence the explicit flush before it.
[[noreturn]] void end_process(int code) {
  if (svc().end_process) svc().end_process(code);
  std::fflush(nullptr);
  std::_Exit(code);
}

void shutdown_runtime() {
  if (svc().shutdown_runtime) svc().shutdown_runtime();
}

void leave_game(int request) {
  if (request == 2) {  // to the launcher
    // The game must not stay held by a menu that is going away, so the wish and the pause entry
    // are dropped before either way out.
    g_ovl.pause_wanted.exchange(0);
    release_pause();
    provider_set_open(0);
    if (mh_netplay_now()) {
      if (svc().netplay_soft_exit) svc().netplay_soft_exit("menu_to_frontend");
      return;
    }
    psx_log_out("quorvalen: in-game menu -> frontend loop%s\n", "");
    g_ovl_launch_to_start = 0;
    if (svc().return_to_launcher) svc().return_to_launcher();
    return;
  }
  if (request == 3) {  // relaunch for settings that apply only at start
    psx_log_out("quorvalen: in-game menu -> relaunch for restart-only settings\n");
    std::fflush(stdout);
    psx_crash_trace_set_exit_origin("menu_relaunch");
    shutdown_runtime();
    psx_log("quorvalen: relaunching\n");
    // These stay 0 and null without the service; psx_relaunch_self then depends on the arguments
    // it can read itself.
    int argc = 0;
    char **argv = nullptr;
    if (svc().program_arguments) svc().program_arguments(&argc, &argv);
    psx_relaunch_self(argc, argv);
    // Reached only when the new process did not start, since success ends this one inside
    // psx_relaunch_self. The runtime is already shut down, so the process ends here too.
    psx_log("quorvalen: relaunch failed (%s)\n", std::strerror(errno));
    end_process(0);
  }
  if (mh_netplay_now()) {
    if (svc().netplay_soft_exit) svc().netplay_soft_exit("menu_quit");
    return;
  }
  psx_crash_trace_set_exit_origin("menu_quit");
  shutdown_runtime();
  end_process(0);
}

}  // namespace

extern "C" void host_pause_service(void) {
  if (!g_ovl.on) return;
  mh_refresh_snapshot();

  // The exchange takes and clears the request in one step, so a disc chosen after it is kept for
  // the next frame.
  if (const int disc = g_ovl.disc_req.exchange(0)) {
    const int result = psx_disc_tray_cycle(disc, PSX_DISC_TRAY_FROM_MENU);
    if (result != PSX_DISC_TRAY_OK) {
      if (svc().osd_push) svc().osd_push("Disc unavailable. Check files and choose again.", 5000);
      provider_set_open(1);  // the menu comes back so the player can choose again
    }
    psx_log_out("quorvalen: in-game menu disc %d -> %d\n", disc, result);
  }

  // Read after the disc step, so a menu reopened there can already count as open this frame.
  const int open = provider_is_open();
  psx_host_set_ui_capture(open);
  if (g_ovl.pause_wanted.load() && open) {
    // A refused push leaves pause_held false, and the next frame tries again.
    if (!g_ovl.pause_held) g_ovl.pause_held = psx_host_pause_push("overlay") != 0;
  } else {
    release_pause();
  }

  // The mailbox, taken whole; the work below runs without the lock, and
  // what the provider posts meanwhile waits for the next frame.
  bool video = false;
  PsxHostVideoSettings video_post{};
  std::unique_ptr<VelderLauncherCSettings> settings;
  std::vector<MenuHostModPost> mods;
  {
    std::lock_guard<std::mutex> hold(g_ovl_mu);
    if (g_ovl.video_pending) {
      video = true;
      video_post = g_ovl.video_post;
      g_ovl.video_pending = 0;
    }
    if (g_ovl.ls_pending) {
      // The move leaves ls_post null; the next posted record allocates a fresh one.
      settings = std::move(g_ovl.ls_post);
      g_ovl.ls_pending = 0;
    }
    mods.swap(g_ovl.mod_posts);
  }
  if (video && svc().video_apply_live) svc().video_apply_live(&video_post);
  if (settings) mh_apply_launcher_settings(*settings);
  for (const MenuHostModPost &m : mods) {
    if (!m.option.empty()) {
      if (svc().mod_set_option) svc().mod_set_option(m.package.c_str(), m.feature.c_str(), m.option.c_str(), m.value.c_str());
    } else if (svc().mod_enable_feature) {
      // The text "true" switches the feature on; other text switches it off.
      svc().mod_enable_feature(m.package.c_str(), m.feature.c_str(), m.value == "true" ? 1 : 0);
    }
  }
  if (!mods.empty() && svc().mod_save_selection) svc().mod_save_selection();
  if (g_ovl.reload_binds.exchange(0) && svc().reload_bindings) svc().reload_bindings(g_ovl.argv0.c_str());
  mh_refresh_snapshot();

  // Comes last because a quit or relaunch may not return: what was taken from the mailbox above is
  // applied first.
  if (const int request = g_ovl.exit.exchange(0)) leave_game(request);
}
