// textures/gpu_hd_textures_least.cpp — the texture session's lifecycle in
// its least form: a pack folder is opened and swapped in whole, with the
// two switches; tracking carries over when the same folder is configured
// again. Preloading, lending and the diagnostics record are not here yet.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "diag/log.h"
#include "textures/gpu_hd_textures.h"
#include "textures/hd_session.h"

namespace {

void no_clear() {}
void no_mode(int) {}
void no_sync(const char *) {}
int nothing_cached(uint64_t, uint64_t, int *, int *) { return 0; }
constexpr HdTextureRendererHooks kNoRenderer = {no_clear, no_mode, no_sync, nothing_cached};

// Text longer than the buffer is cut and still terminated; a null or zero-sized buffer is skipped.
void put_error(char *err, size_t err_size, const char *text) {
  if (err && err_size) std::snprintf(err, err_size, "%s", text);
}

// A hash-named pack is expected (and its failure reported) when the folder
// or its parent holds Hashes.ini, or the folder is the replacement folder.
bool strict_layout(const std::string &dir) {
  namespace fs = std::filesystem;
  // Passing ec makes exists() answer false on a filesystem error instead of throwing.
  std::error_code ec;
  const fs::path p(dir);
  constexpr std::string_view kSuffix = "-texture-replacements";
  const std::string last = p.filename().string();
  // The size test must come before compare(): for the 20-character "texture-replacements" the
  // unsigned subtraction of 21 would wrap and compare() would throw. "game-texture-replacements"
  // matches.
  return fs::exists(p / "Hashes.ini", ec) || fs::exists(p.parent_path() / "Hashes.ini", ec) ||
         (last.size() >= kSuffix.size() && last.compare(last.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0);
}

}  // namespace

// Also runs for a candidate session dropped by an early return in configure, which is how its pack
// gets freed there.
HdTextureSession::~HdTextureSession() { hd_texture_pack_destroy(beetle_pack); }

HdTexturesState &hd_textures_state() {
  // Built once, on the first call, with the no-op hooks in place before any caller can see the
  // state.
  static HdTexturesState s = [] {
    HdTexturesState init;
    init.renderer = kNoRenderer;
    return init;
  }();
  return s;
}

extern "C" void gpu_hd_textures_register_renderer(const HdTextureRendererHooks *hooks) {
  HdTextureRendererHooks &r = hd_textures_state().renderer;
  if (!hooks) {
    r = kNoRenderer;
    return;
  }
  // A null member keeps the hook already in the table, which may come from an earlier
  // registration; only a null table restores the no-ops.
  if (hooks->clear_cache) r.clear_cache = hooks->clear_cache;
  if (hooks->set_mode) r.set_mode = hooks->set_mode;
  if (hooks->render_thread_sync) r.render_thread_sync = hooks->render_thread_sync;
  if (hooks->texture_cached) r.texture_cached = hooks->texture_cached;
}

extern "C" void gpu_hd_textures_shutdown(void) {
  HdTexturesState &s = hd_textures_state();
  s.renderer.set_mode(0);
  s.renderer.clear_cache();
  // The session is detached before it is destroyed, so the state never points at one being torn
  // down.
  std::unique_ptr<HdTextureSession> old = std::move(s.session);
  old.reset();
  ++s.generation;
}

extern "C" int gpu_hd_textures_configure(const char *dir, int replacements, int dump, char *err, size_t err_size) {
  if (err && err_size) err[0] = 0;
  HdTexturesState &s = hd_textures_state();
  // With no folder, a switch that is on is an error and leaves the current session running; both
  // off means shut down, which succeeds.
  if (!dir || !dir[0]) {
    if (replacements || dump) {
      put_error(err, err_size, "Select an external texture-pack directory.");
      return 0;
    }
    gpu_hd_textures_shutdown();
    return 1;
  }
  try {
    // The new session is built aside, so a failure before the swap leaves the old one installed.
    auto next = std::make_unique<HdTextureSession>();
    next->dir = dir;
    next->replacements = replacements != 0;
    next->dump = dump != 0;
    if (strict_layout(next->dir)) {
      if (!hd_texture_pack_create(dir, &next->beetle_pack, err, err_size)) return 0;
    } else {
      char ignored[256];
      // Here a failed load is tolerated: its message is discarded and the session is installed
      // anyway.
      hd_texture_pack_create(dir, &next->beetle_pack, ignored, sizeof ignored);
    }
    if (HdTextureSession *old = s.session.get()) {
      s.renderer.clear_cache();
      // Folders are compared as plain strings, so "packs/a" and "packs/a/" count as different and
      // tracking starts afresh.
      if ((old->replacements || old->dump) && old->dir == next->dir && old->beetle_pack && next->beetle_pack) {
        void *state = nullptr;
        size_t size = 0;
        if (!hd_texture_pack_tracking_state_save(old->beetle_pack, &state, &size)) {
          put_error(err, err_size, "Could not save Beetle texture-upload tracking during reload.");
          return 0;
        }
        const int loaded = hd_texture_pack_tracking_state_load(next->beetle_pack, state, size);
        // The saved state belongs to this function and is freed before the result is tested, so
        // both outcomes release it.
        std::free(state);
        if (!loaded) {
          put_error(err, err_size, "Could not restore Beetle texture-upload tracking during reload.");
          return 0;
        }
        next->restage_uploads = old->restage_uploads;
      }
    }
    // The mode is 1 when either switch is on: replacements 0 with dump 1 still gives 1, and both
    // off gives 0.
    s.renderer.set_mode(next->replacements ? 1 : next->dump);
    s.renderer.clear_cache();
    std::unique_ptr<HdTextureSession> old = std::move(s.session);
    s.session = std::move(next);
    old.reset();
    ++s.generation;
  } catch (const std::exception &e) {
    put_error(err, err_size, e.what());
    return 0;
  }
  // Only a completed swap reaches this line, so the session is not null.
  const HdTextureSession &now = *s.session;
  if (now.beetle_pack) {
    HdTexturePackInfo info;
    hd_texture_pack_get_info(now.beetle_pack, &info);
    psx_log_out(QV_LOG "texture pack '%s': %zu replacements, %zu ambiguous, %zu ignored\n", now.dir.c_str(),
                size_t(info.replacement_count), size_t(info.ambiguous_count), size_t(0));
  }
  return 1;
}

extern "C" int gpu_hd_textures_active(void) {
  const HdTextureSession *s = hd_textures_state().session.get();
  return s && (s->replacements || s->dump) ? 1 : 0;
}

extern "C" int gpu_hd_textures_replacements_enabled(void) {
  const HdTextureSession *s = hd_textures_state().session.get();
  return s && s->replacements ? 1 : 0;
}

extern "C" int gpu_hd_textures_dump_enabled(void) {
  const HdTextureSession *s = hd_textures_state().session.get();
  return s && s->dump ? 1 : 0;
}

// Kept outside the session, so the setting survives a reconfigure.
extern "C" void gpu_hd_textures_suppress_dumps(int on) { hd_textures_state().dumps_suppressed = on != 0; }

extern "C" void gpu_hd_textures_bind_vram(const uint16_t *vram) { hd_textures_state().native_vram = vram; }

extern "C" void gpu_hd_textures_set_vram(const uint16_t *vram) {
  // Unlike bind_vram, this also resets tracking, since the tracked uploads describe the previous
  // memory. The pointer is borrowed, not copied.
  hd_textures_state().native_vram = vram;
  if (hd_textures_state().session) gpu_hd_textures_reset_tracking();
}

extern "C" void gpu_hd_textures_observe_draw(uint32_t, int, int, const int *, uint32_t, int) {}
