// dyncode/overlay_setup.cpp — the start-up's configuration of run-time
// loaded code, kept for the capture store, the shard loader and the external
// compiler that are not built yet.
//
// Written once by the code-overlay worker before the boot, read by the main
// thread after it joined the worker: no lock.
#include "dyncode/overlay_setup.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "diag/log.h"
#include "diag/switches.h"
#include "dyncode/overlay_loader.h"

namespace {

constexpr size_t kCapturePathMax = 767;
constexpr size_t kFolderMax = 511;
constexpr size_t kGameIdMax = 63;
constexpr size_t kHistoryDirMax = 599;
constexpr size_t kCommandMax = 8191;
constexpr int kNativeBlockMax = 64;
constexpr char kDefaultCapture[] = "overlay_captures.json";
constexpr char kAddendumName[] = "overlay_captures.addendum.jsonl";

struct Setup {
  std::string capture_path = kDefaultCapture;
  int capture_enabled = 0;
  int history_enabled = 0;
  std::string history_dir, history_game_id, addendum_path, session_id;
  std::string cache_dir, loader_game_id;  // copies read from the shard loader
  uint32_t native_block[kNativeBlockMax] = {};
  int autocapture_enabled = 0;
  int toolchain_degraded = 0;
  std::string degraded_reason;
  std::string command, cwd, compile_cache_dir, compile_capture_path;
  int provider_initialised = 0;
  int provider_tier = 0;
  std::string backend_message;
};
Setup s;

std::string bounded(const char *text, size_t max) {
  std::string t = text ? text : "";
  if (t.size() > max) t.resize(max);
  return t;
}

// The game id as a file-name part.
std::string file_game_id(const char *id) {
  if (!id || !id[0]) return "UNKNOWN";
  std::string out;
  for (const char *p = id; *p && out.size() < kGameIdMax; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    out += (std::isalnum(c) || c == '-') ? static_cast<char>(c) : '_';
  }
  return out;
}

}  // namespace

extern "C" {

int overlay_capture_set_path(const char *path) {
  const char *p = path && path[0] ? path : kDefaultCapture;
  const size_t n = std::strlen(p);
  if (n > kCapturePathMax) {
    psx_log("quorvalen: overlay capture path is too long (%zu bytes)\n", n);
    return 0;
  }
  s.capture_path = p;
  return 1;
}

void overlay_capture_set_enabled(int on) { s.capture_enabled = on ? 1 : 0; }

void overlay_capture_configure_history(int enabled, const char *history_dir, const char *game_id) {
  s.history_enabled = enabled ? 1 : 0;
  s.history_game_id = file_game_id(game_id);
  s.history_dir = history_dir ? bounded(history_dir, kHistoryDirMax) : std::string();
  const size_t slash = s.capture_path.find_last_of('/');
  s.addendum_path = (slash == std::string::npos ? std::string(".") : s.capture_path.substr(0, slash)) + "/" +
                    kAddendumName;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  s.session_id = std::string(stamp) + "-p" + std::to_string(static_cast<long>(getpid()));
  if (s.history_enabled)
    psx_log_out("quorvalen: durable overlay capture history enabled (%s%s%s)\n", s.addendum_path.c_str(),
                s.history_dir.empty() ? "" : "; immutable dir=", s.history_dir.c_str());
}

void overlay_autocapture_set_enabled(int on) { s.autocapture_enabled = on ? 1 : 0; }

void overlay_autocapture_get_status(int *enabled, uint64_t *compile_requests, uint64_t *last_ram_dispatch_delta) {
  if (enabled) *enabled = s.autocapture_enabled;
  if (compile_requests) *compile_requests = 0;
  if (last_ram_dispatch_delta) *last_ram_dispatch_delta = 0;
}

int autocompile_check_toolchain_hash(const char *include_dir, uint32_t runtime_hash) {
  if (!include_dir || !include_dir[0] || !runtime_hash) return 1;
  const std::string path = std::string(include_dir) + "/overlay_codegen_hash.h";
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return 1;
  char text[1024];
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  const char *at = std::strstr(text, "PSX_OVERLAY_CODEGEN_HASH");
  if (!at) return 1;
  at += std::strlen("PSX_OVERLAY_CODEGEN_HASH");
  while (*at == ' ' || *at == '\t') ++at;
  char *end = nullptr;
  const unsigned long named = std::strtoul(at, &end, 0);
  if (end == at) return 1;
  if (static_cast<uint32_t>(named) == runtime_hash) return 1;
  char reason[160];
  std::snprintf(reason, sizeof reason, "toolchain headers name code-generation hash 0x%08lX, this runtime 0x%08X",
                named, runtime_hash);
  s.toolchain_degraded = 1;
  s.degraded_reason = reason;
  return 0;
}

void autocompile_set_cache_paths(const char *cache_dir, const char *capture_path) {
  s.compile_cache_dir = bounded(cache_dir, kFolderMax);
  s.compile_capture_path = bounded(capture_path, kFolderMax);
}

void autocompile_configure(const char *command, const char *working_dir) {
  s.cwd = bounded(working_dir, kFolderMax);
  const size_t n = command ? std::strlen(command) : 0;
  if (n > kCommandMax) {
    psx_log("quorvalen: overlay autocompile command is too long (%zu characters, at most %zu); autocompile off\n", n,
            kCommandMax);
    s.command.clear();
    return;
  }
  s.command = command ? command : "";
}

int overlay_backend_resolve(const char *configured, int gcc_available) {
  const char *want = configured;
  if (const char *env = psx_env_value("PSX_OVERLAY_BACKEND"); env && env[0]) want = env;
  int tier;
  if (want && std::strcmp(want, "gcc") == 0)
    tier = OVERLAY_TIER_GCC;
  else if (want && (std::strcmp(want, "tcc") == 0 || std::strcmp(want, "auto-no-gcc") == 0))
    tier = OVERLAY_TIER_TCC;
  else
    tier = gcc_available ? OVERLAY_TIER_GCC : OVERLAY_TIER_TCC;
  char text[160];
  std::snprintf(text, sizeof text, "backend resolved: want=%s effective=%s (gcc_toolchain=%d)",
                want && want[0] ? want : "auto", overlay_backend_name(tier), gcc_available ? 1 : 0);
  s.backend_message = text;
  return tier;
}

const char *overlay_backend_name(int tier) {
  switch (tier) {
    case OVERLAY_TIER_TCC:
      return "tcc";
    case OVERLAY_TIER_AUTO_NO_GCC:
      return "auto-no-gcc";
    case OVERLAY_TIER_GCC:
      return "gcc";
    default:
      return "auto";
  }
}

void code_provider_init(const char *configured, int gcc_available) {
  s.provider_tier = overlay_backend_resolve(configured, gcc_available);
  s.provider_initialised = 1;
}

void overlay_setup_state(OverlaySetupState *out) {
  if (!out) return;
  *out = OverlaySetupState{};
  out->capture_path = s.capture_path.c_str();
  out->capture_enabled = s.capture_enabled;
  out->history_enabled = s.history_enabled;
  out->history_dir = s.history_dir.c_str();
  out->history_game_id = s.history_game_id.c_str();
  out->addendum_path = s.addendum_path.c_str();
  char root[512], game[64];
  overlay_loader_get_status(nullptr, nullptr, nullptr, root, sizeof root, game, sizeof game, nullptr, 0, nullptr,
                            nullptr);
  s.cache_dir = root;
  s.loader_game_id = game;
  out->cache_dir = s.cache_dir.c_str();
  out->loader_game_id = s.loader_game_id.c_str();
  out->config_hash = overlay_loader_config_hash();
  out->native_block_count = overlay_loader_native_block_list(s.native_block, kNativeBlockMax);
  out->native_block = s.native_block;
  out->autocapture_enabled = s.autocapture_enabled;
  out->toolchain_degraded = s.toolchain_degraded;
  out->toolchain_degraded_reason = s.degraded_reason.c_str();
  out->compile_command = s.command.c_str();
  out->compile_cwd = s.cwd.c_str();
  out->compile_cache_dir = s.compile_cache_dir.c_str();
  out->compile_capture_path = s.compile_capture_path.c_str();
  out->provider_initialised = s.provider_initialised;
  out->provider_tier = s.provider_tier;
  out->backend_message = s.backend_message.c_str();
}

void overlay_setup_reset_for_tests(void) {
  s = Setup{};
  overlay_loader_reset_for_tests();
}

}  // extern "C"
