/*
 * Turns argv and two environment switches into start-up settings. parse_command_line walks the
 * arguments once, left to right, moving its index past each value it uses; path options go through
 * take_option_value, which may use up several arguments. Headless and hidden-window requests go
 * straight into the frontend state and are only switched on here, so apply_headless_environment
 * can add to the command line but not cancel it. The plugin audit scans argv by itself and needs
 * no parsed options.
 */
#include "frontend/settings/startup_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "frontend/frontend_state.h"
#include "mods/mod_services.h"
#include "diag/switches.h"
#include "diag/log_stream.h"

namespace fs = std::filesystem;

namespace {

bool starts_with_dashes(const char *a) { return a[0] == '-' && a[1] == '-'; }

// symlink_status looks at the link itself, so a dangling symbolic link still counts as existing.
// An error counts as missing instead of throwing.
bool entry_exists(const std::string &p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

void copy_cut(char (&dst)[64], const char *src) {
  std::strncpy(dst, src, sizeof dst - 1);
  // strncpy writes no terminator when src has 63 characters or more, so the last byte is set by
  // hand and longer text is cut.
  dst[sizeof dst - 1] = '\0';
}

}  // namespace

// Needs i + 1 < argc, because the fallback reads argv[i + 1]. For --game My Disc.toml at i = 1,
// with only "My Disc.toml" on disk, the loop tries "My", then "My Disc.toml", and leaves i = 3;
// the caller's ++i goes on at 4. The returned reference survives later calls, since push_back on a
// deque does not move existing elements.
const std::string &take_option_value(int argc, char **argv, int &i, HostStartupOptions &opt) {
  std::string candidate, best;
  int best_j = -1;
  for (int j = i + 1; j < argc; ++j) {
    if (!candidate.empty()) candidate += ' ';
    candidate += argv[j];
    // A hit does not end the search: a longer join that also exists replaces the shorter one.
    if (entry_exists(candidate)) {
      best = candidate;
      best_j = j;
    }
    // Looks at the argument after j, so the first value is taken even when it begins with "--".
    if (j + 1 < argc && starts_with_dashes(argv[j + 1])) break;
  }
  if (best_j < 0) {
    best = argv[i + 1];
    best_j = i + 1;
  }
  i = best_j;
  opt.value_store.push_back(std::move(best));
  return opt.value_store.back();
}

void parse_command_line(int argc, char **argv, HostStartupOptions &opt, FILE *err) {
  auto net_on = [&] { opt.netplay.enabled = 1; };
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    // An option that needs a value but comes last fails this test, matches no branch of its own
    // and ends among the ignored dash arguments.
    const bool has_value = i + 1 < argc;
    auto is = [&](const char *name) { return std::strcmp(a, name) == 0; };
    if (has_value && is("--bios")) {
      opt.bios_path = take_option_value(argc, argv, i, opt);
      opt.bios_chosen = true;
    } else if (has_value && is("--game")) {
      opt.game_toml = take_option_value(argc, argv, i, opt);
    } else if (has_value && is("--disc")) {
      opt.disc = take_option_value(argc, argv, i, opt);
    } else if (has_value && is("--memcard-dir")) {
      opt.memcard_dir = take_option_value(argc, argv, i, opt);
    } else if (has_value && is("--debug-port")) {
      (void)std::atoi(argv[++i]);  // accepted for compatibility; nothing listens
    } else if (has_value && is("--renderer")) {
      const char *v = argv[++i];
      if (std::strcmp(v, "software") == 0) opt.renderer_request = 0;
      else if (std::strcmp(v, "opengl") == 0) opt.renderer_request = 1;
      else if (std::strcmp(v, "vulkan") == 0) opt.renderer_request = 2;
    } else if (has_value && is("--window-title")) {
      opt.window_title = argv[++i];
    } else if (has_value && is("--netplay-query")) {
      // The value is stepped over, or the next pass would take it for a positional BIOS path.
      ++i;
      opt.launcher_forced = true;
    } else if (is("--launcher")) {
      opt.launcher_pregame = true;
      opt.launcher_forced = true;
    } else if (is("--no-launcher")) {
      opt.launcher_skipped = true;
    } else if (is("--game-mode")) {
      opt.game_mode = 1;
    } else if (is("--no-game-mode")) {
      opt.game_mode = 0;
    } else if (is("--headless-opengl")) {
      frontend_set(&FrontendState::headless, 1);
      frontend_set(&FrontendState::headless_opengl, 1);
      opt.launcher_skipped = true;
    } else if (is("--headless")) {
      frontend_set(&FrontendState::headless, 1);
      opt.launcher_skipped = true;
    } else if (is("--hidden-window")) {
      frontend_set(&FrontendState::hidden_window, 1);
      opt.launcher_skipped = true;
    } else if (is("--netplay")) {
      net_on();
    } else if (has_value && is("--net-slot")) {
      net_on();
      opt.netplay.slot = std::atoi(argv[++i]);
    } else if (has_value && is("--net-input-player")) {
      net_on();
      opt.netplay.input_player = std::atoi(argv[++i]);
    } else if (has_value && is("--net-bind")) {
      net_on();
      copy_cut(opt.netplay.bind, argv[++i]);
    } else if (has_value && is("--net-peer")) {
      net_on();
      copy_cut(opt.netplay.peer, argv[++i]);
    } else if (has_value && is("--net-delay")) {
      net_on();
      opt.netplay.input_delay = std::atoi(argv[++i]);
    } else if (has_value && is("--net-session-id")) {
      net_on();
      opt.netplay.session_id = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a[0] == '-') {
      // Unknown options are ignored without a message.
    } else if (!opt.bios_chosen) {
      // The first bare argument is the BIOS only while none is chosen; a later --bios still
      // replaces it.
      opt.bios_path = a;
      opt.bios_chosen = true;
    } else {
      psx_log_to(err, "quorvalen: ignoring unexpected positional argument after BIOS selection: %s\n", a);
    }
  }
}

void publish_launcher_pregame(const HostStartupOptions &opt) {
  if (opt.launcher_pregame) setenv("VELDER_LAUNCHER_PREGAME", "1", 1);
}

void apply_headless_environment(HostStartupOptions &opt) {
  if (psx_switch("PSX_HEADLESS")) {
    frontend_set(&FrontendState::headless, 1);
    opt.launcher_skipped = true;
  }
  if (psx_switch("PSX_HIDDEN_WINDOW")) frontend_set(&FrontendState::hidden_window, 1);
}

std::optional<int> run_plugin_audit_if_asked(int argc, char **argv, FILE *out) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--audit-mod-plugins") != 0) continue;
    std::vector<fs::path> folders;
    for (int j = i + 1; j < argc && !starts_with_dashes(argv[j]); ++j) folders.emplace_back(argv[j]);
    QuorvalenV4::ModPluginAudit audit = QuorvalenV4::mod_audit_registered_plugins(folders);
    std::vector<std::string> registered = QuorvalenV4::mod_registered_plugin_ids();
    psx_log_to(out, "mod plugin audit: %zu manifest(s), %zu declared id(s), %zu registered id(s)\n",
               audit.manifests, audit.declared.size(), registered.size());
    for (const auto &e : audit.errors) psx_log_to(out, "  manifest error: %s\n", e.c_str());
    for (const auto &u : audit.undeclared) psx_log_to(out, "  UNDECLARED (can never run): %s\n", u.c_str());
    // An audit without folders has checked nothing, so it counts as a failure.
    bool fail = folders.empty() || !audit.errors.empty() || !audit.undeclared.empty();
    psx_log_to(out, "mod plugin audit: %s\n", fail ? "FAIL" : "PASS");
    return fail ? 1 : 0;
  }
  return std::nullopt;
}
