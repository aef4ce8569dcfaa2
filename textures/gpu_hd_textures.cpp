// textures/gpu_hd_textures.cpp — the texture session's lifecycle: a pack
// folder is opened (as a hash-named pack when it is one, and always as a
// replacements-folder pack), preloaded, and swapped in whole only when all
// of it succeeded; tracking carries over when the same folder is configured
// again. Also the dump switch, the diagnostics record, the renderer's
// counters and the query every textured draw becomes. Lending is
// gpu_hd_lending.cpp, composed images gpu_hd_compose.cpp.
#include "textures/gpu_hd_textures.h"

#include "diag/log.h"
#include "platform/printable.h"
#include "textures/beetle/hd_texture_pack.h"
#include "textures/duck/duck_texture_pack.h"
#include "textures/hd_session.h"
#include "textures/hd_texture_preload.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

void no_clear() {}
void no_mode(int) {}
void no_sync(const char *) {}
int nothing_cached(uint64_t, uint64_t, int *, int *) { return 0; }
constexpr HdTextureRendererHooks kNoRenderer = {no_clear, no_mode, no_sync, nothing_cached};

void put_error(char *err, size_t err_size, const char *text) {
  if (err && err_size) std::snprintf(err, err_size, "%s", text);
}

constexpr uint64_t kPreloadBudget = 536870912;  // 512 MiB over both packs
constexpr uint32_t kPreloadThreads = 4;

// A hash-named pack is expected (and its failure reported) when the folder
// or its parent holds Hashes.ini, or the folder is the replacement folder
// (the suffix byte for byte). The parent is where Hashes.ini lies when the
// replacement folder itself is chosen.
bool strict_layout(const std::string &dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(dir);
  constexpr std::string_view kSuffix = "-texture-replacements";
  const std::string last = p.filename().string();
  return fs::exists(p / "Hashes.ini", ec) || fs::exists(p.parent_path() / "Hashes.ini", ec) ||
         (last.size() >= kSuffix.size() && last.compare(last.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0);
}

// Names the first images that failed to preload and why, relative to the
// pack folder and escaped (the names are the pack's). The preload line only
// counts failures: without this one a pack whose images do not decode would
// be a number, and the player could not learn which files are broken or why.
void name_failures(const std::string &dir, const HdTexturePreloadStats &duck, const HdTexturePreloadStats &beetle) {
  std::string text;
  uint32_t named = 0;
  for (const HdTexturePreloadStats *stats : {&duck, &beetle}) {
    for (uint32_t i = 0; i < stats->named_count && named < HD_TEXTURE_PRELOAD_NAMED_FAILURES; ++i, ++named) {
      const std::filesystem::path path(stats->named[i].path);
      std::filesystem::path shown = path.lexically_relative(dir);
      if (shown.empty() || *shown.begin() == "..") shown = path;
      text += (named ? "; " : "") + qv::platform::printable_text(shown.string(), qv::platform::PrintableForm::kOneLine) +
              " (" + qv::platform::printable_text(stats->named[i].reason, qv::platform::PrintableForm::kOneLine) + ")";
    }
  }
  if (!named) return;
  const uint32_t failed = duck.failed + beetle.failed;
  if (failed > named) text += "; and " + std::to_string(failed - named) + " more";
  psx_log(QV_LOG "texture pack: could not preload %s\n", text.c_str());
}

// Decodes what the budget allows of both packs before the session is
// installed, and says how far it got.
void preload(HdTextureSession &next) {
  const auto start = std::chrono::steady_clock::now();
  HdTexturePreloadStats duck{}, beetle{};
  const int duck_result = duck_texture_pack_preload(next.duck_pack, kPreloadBudget, kPreloadThreads, &duck);
  int beetle_result = 1;
  if (next.beetle_pack) {
    const uint64_t left = duck.pinned_bytes >= kPreloadBudget ? 0 : kPreloadBudget - duck.pinned_bytes;
    beetle_result = hd_texture_pack_preload(next.beetle_pack, left, kPreloadThreads, &beetle);
  }
  if (uint64_t(duck.eligible) + beetle.eligible == 0 && duck_result >= 0 && beetle_result >= 0) return;
  const long long ms = static_cast<long long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
      1000000);
  const char *suffix = duck_result < 0 || beetle_result < 0 ? " (preload error)"
                       : duck_result == 1 && beetle_result == 1 ? " (complete)"
                                                                 : " (partial)";
  psx_log_out(QV_LOG "texture pack: preloaded %d/%d images (%.1f MiB) in %lld ms%s; %d over the %u MiB preload cap, "
                     "%d failed (%d worker errors); the rest decode on demand\n",
              int(duck.resident + beetle.resident), int(duck.eligible + beetle.eligible),
              double(duck.pinned_bytes + beetle.pinned_bytes) / 1048576.0, ms, suffix,
              int(duck.over_cap + beetle.over_cap), unsigned(kPreloadBudget / 1048576),
              int(duck.failed + beetle.failed), int(duck.worker_errors + beetle.worker_errors));
  name_failures(next.dir, duck, beetle);
}

}  // namespace

HdTextureSession::~HdTextureSession() {
  hd_texture_pack_destroy(beetle_pack);
  duck_texture_pack_destroy(duck_pack);  // writes the dumps still queued
}

HdTexturesState &hd_textures_state() {
  static HdTexturesState s = [] {
    HdTexturesState init;
    init.renderer = kNoRenderer;
    return init;
  }();
  return s;
}

void hd_set_renderer_mode(int mode) {
  HdTexturesState &s = hd_textures_state();
  s.renderer_mode = mode ? 1 : 0;
  s.renderer.set_mode(s.renderer_mode);
}

// A renderer that registers after the session was configured (the OpenGL
// context is made after the mod plugins configured the pack) starts from
// the session's mode with an empty cache, as if it had been there all along.
extern "C" void gpu_hd_textures_register_renderer(const HdTextureRendererHooks *hooks) {
  HdTexturesState &s = hd_textures_state();
  HdTextureRendererHooks &r = s.renderer;
  if (!hooks) {
    r = kNoRenderer;
    return;
  }
  if (hooks->clear_cache) r.clear_cache = hooks->clear_cache;
  if (hooks->set_mode) r.set_mode = hooks->set_mode;
  if (hooks->render_thread_sync) r.render_thread_sync = hooks->render_thread_sync;
  if (hooks->texture_cached) r.texture_cached = hooks->texture_cached;
  if (s.session) {
    r.set_mode(s.renderer_mode);
    r.clear_cache();
  }
}

extern "C" void gpu_hd_textures_shutdown(void) {
  HdTexturesState &s = hd_textures_state();
  hd_set_renderer_mode(0);
  s.renderer.clear_cache();
  std::unique_ptr<HdTextureSession> old = std::move(s.session);
  old.reset();
  ++s.generation;
}

namespace {

// The packs of a new session: a strict Beetle layout must open; otherwise
// the dump folders are made for a Duck-layout pack.
bool open_packs(HdTextureSession &next, const char *dir, char *err, size_t err_size) {
  if (strict_layout(next.dir)) {
    if (!hd_texture_pack_create(dir, &next.beetle_pack, err, err_size)) return false;
  } else {
    char ignored[256];
    hd_texture_pack_create(dir, &next.beetle_pack, ignored, sizeof ignored);
  }
  if (!next.beetle_pack) {
    // The folders of the replacements-folder pack the next call opens: a
    // folder named "replacements" (also when written with a trailing
    // separator, as the pack reads it) stands for its parent.
    namespace fs = std::filesystem;
    fs::path root(next.dir);
    if (root.filename().empty()) root = root.parent_path();
    if (root.filename() == "replacements") root = root.parent_path();
    fs::create_directories(root / "replacements");
    fs::create_directories(root / "dumps");
  }
  return duck_texture_pack_create(dir, &next.duck_pack, err, err_size) != 0;
}

// The running session's dumps are flushed and, for a reload of the same
// folder, its upload tracking carried into the next one.
bool hand_over(HdTextureSession &old, HdTextureSession &next, char *err, size_t err_size) {
  char message[256];
  if (duck_texture_pack_flush_dumps(old.duck_pack, message, sizeof message) < 0) {
    old.error = message;  // the running session shows it in its diagnostics
    put_error(err, err_size, message);
    return false;
  }
  const bool carry = (old.replacements || old.dump) && old.dir == next.dir;
  if (carry && !duck_texture_pack_copy_tracking(next.duck_pack, old.duck_pack)) {
    put_error(err, err_size, "Could not preserve texture-upload tracking during reload.");
    return false;
  }
  if (!carry || !old.beetle_pack || !next.beetle_pack) return true;
  void *state = nullptr;
  size_t size = 0;
  if (!hd_texture_pack_tracking_state_save(old.beetle_pack, &state, &size)) {
    put_error(err, err_size, "Could not save Beetle texture-upload tracking during reload.");
    return false;
  }
  const int loaded = hd_texture_pack_tracking_state_load(next.beetle_pack, state, size);
  std::free(state);
  if (!loaded) {
    put_error(err, err_size, "Could not restore Beetle texture-upload tracking during reload.");
    return false;
  }
  next.restage_uploads = old.restage_uploads;
  return true;
}

// The folder is printed escaped, as the pack's own names are: a player may
// have named it anything.
void log_session(const HdTextureSession &now) {
  DuckTexturePackInfo duck;
  duck_texture_pack_get_info(now.duck_pack, &duck);
  const std::string dir = qv::platform::printable_text(now.dir, qv::platform::PrintableForm::kOneLine);
  if (now.beetle_pack) {
    HdTexturePackInfo info;
    hd_texture_pack_get_info(now.beetle_pack, &info);
    psx_log_out(QV_LOG "texture pack '%s': %zu replacements, %zu ambiguous, %zu ignored\n", dir.c_str(),
                size_t(info.replacement_count), size_t(info.ambiguous_count), size_t(duck.notes));
  } else {
    psx_log_out(QV_LOG "texture pack '%s': %zu replacements, %zu ambiguous, %zu ignored\n", dir.c_str(),
                size_t(duck.entries), size_t(duck.ambiguous), size_t(duck.notes));
  }
  if (duck.text && duck.text[0]) psx_log(QV_LOG "texture pack: %s\n", duck.text);
}

}  // namespace

extern "C" int gpu_hd_textures_configure(const char *dir, int replacements, int dump, char *err, size_t err_size) {
  if (err && err_size) err[0] = 0;
  HdTexturesState &s = hd_textures_state();
  if (!dir || !dir[0]) {
    if (replacements || dump) {
      put_error(err, err_size, "Select an external texture-pack directory.");
      return 0;
    }
    gpu_hd_textures_shutdown();
    return 1;
  }
  try {
    auto next = std::make_unique<HdTextureSession>();
    next->dir = dir;
    next->replacements = replacements != 0;
    next->dump = dump != 0;
    if (!open_packs(*next, dir, err, err_size)) return 0;
    if (next->replacements) preload(*next);
    if (HdTextureSession *old = s.session.get()) {
      s.renderer.clear_cache();
      if (!hand_over(*old, *next, err, err_size)) return 0;
    }
    hd_set_renderer_mode(next->replacements ? 1 : next->dump);
    s.renderer.clear_cache();
    std::unique_ptr<HdTextureSession> old = std::move(s.session);
    s.session = std::move(next);
    old.reset();
    ++s.generation;
  } catch (const std::exception &e) {
    put_error(err, err_size, e.what());
    return 0;
  }
  log_session(*s.session);
  return 1;
}

extern "C" int gpu_hd_textures_reload(char *err, size_t err_size) {
  if (err && err_size) err[0] = 0;
  const HdTextureSession *now = hd_textures_state().session.get();
  if (!now) {
    put_error(err, err_size, "No texture-pack session is active.");
    return 0;
  }
  std::string dir;
  try {
    dir = now->dir;  // the session this replaces owns the text
  } catch (const std::exception &e) {
    put_error(err, err_size, e.what());
    return 0;
  }
  return gpu_hd_textures_configure(dir.c_str(), now->replacements, now->dump, err, err_size);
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

extern "C" void gpu_hd_textures_set_dump_enabled(int on) {
  HdTexturesState &s = hd_textures_state();
  HdTextureSession *session = s.session.get();
  if (!session || (on != 0) == session->dump) return;
  s.renderer.render_thread_sync("hd_set_dump");
  int mode;
  if (on) {
    // Nothing was tracked while the session was inactive.
    if (!session->replacements) gpu_hd_textures_reset_tracking();
    mode = 1;
  } else {
    char message[256];
    if (duck_texture_pack_flush_dumps(session->duck_pack, message, sizeof message) < 0) {
      session->error = message;
      session->dump_failed = true;
      return;
    }
    mode = session->replacements ? 1 : 0;
  }
  hd_set_renderer_mode(mode);
  session->dump = on != 0;
  session->dump_failed = false;
}

extern "C" void gpu_hd_textures_get_diag(HdTextureDiag *out) {
  if (!out) return;
  *out = HdTextureDiag{};
  out->root = "";
  out->diagnostic = "";
  HdTexturesState &s = hd_textures_state();
  if (!s.session) return;
  s.renderer.render_thread_sync("hd_diag");
  HdTextureSession &session = *s.session;
  const HdTextureDiag &c = session.stats;
  out->draw_queries = c.draw_queries;
  out->matched_draws = c.matched_draws;
  out->ready_draws = c.ready_draws;
  out->applied_draws = c.applied_draws;
  out->composition_hits = c.composition_hits;
  out->composition_builds = c.composition_builds;
  out->composition_pixels = c.composition_pixels;
  out->gl_uploads = c.gl_uploads;
  out->gl_evictions = c.gl_evictions;
  out->root = session.dir.c_str();
  out->replacements = session.replacements ? 1 : 0;
  out->active = session.replacements || session.dump ? 1 : 0;
  out->dump = session.dump && !session.dump_failed ? 1 : 0;
  out->format = session.beetle_pack ? 1 : 2;
  DuckTexturePackInfo duck;
  duck_texture_pack_get_info(session.duck_pack, &duck);
  out->dumped_textures = duck.dumps_queued;
  out->pending_dump_sources = duck.pending_sources;
  out->decoded_images = duck.decodes;
  out->decode_evictions = duck.evictions;
  out->decoded_bytes = duck.decoded_bytes;
  out->replacement_count = duck.entries;
  if (session.beetle_pack) {
    HdTexturePackInfo info;
    hd_texture_pack_get_info(session.beetle_pack, &info);
    out->replacement_count = info.replacement_count;
  }
  try {
    std::string text = duck.text ? duck.text : "";
    if (!session.error.empty()) text += (text.empty() ? "" : "; ") + session.error;
    if (session.diag_texts.empty() || session.diag_texts.back() != text) session.diag_texts.push_back(std::move(text));
    out->diagnostic = session.diag_texts.back().c_str();
  } catch (const std::exception &) {
    // Without room for the text the record keeps "".
  }
}

extern "C" void gpu_hd_textures_note_applied(void) {
  if (HdTextureSession *session = hd_textures_state().session.get()) ++session->stats.applied_draws;
}

extern "C" void gpu_hd_textures_note_gl_cache(int evicted) {
  HdTextureSession *session = hd_textures_state().session.get();
  if (!session) return;
  if (evicted)
    ++session->stats.gl_evictions;
  else
    ++session->stats.gl_uploads;
}

extern "C" void gpu_hd_textures_suppress_dumps(int on) { hd_textures_state().dumps_suppressed = on != 0; }

extern "C" void gpu_hd_textures_bind_vram(const uint16_t *vram) { hd_textures_state().native_vram = vram; }

extern "C" void gpu_hd_textures_set_vram(const uint16_t *vram) {
  hd_textures_state().native_vram = vram;
  if (hd_textures_state().session) gpu_hd_textures_reset_tracking();
}

// The texture window maps every u (and v) of the box, so the range is
// taken over all mapped values, not only the two ends.
bool hd_build_query(uint32_t texpage, int clut_x, int clut_y, const int uv[4], uint32_t window,
                    HdTextureDrawQuery *q) {
  const uint16_t *vram = hd_textures_state().native_vram;
  if (!vram || !uv) return false;
  const int depth = int(texpage >> 7 & 3);
  if (depth == 3 || uv[0] < 0 || uv[1] < 0 || uv[2] > 255 || uv[3] > 255 || uv[0] > uv[2] || uv[1] > uv[3])
    return false;
  auto mapped = [](int lo, int hi, uint32_t mask, uint32_t offset, uint8_t *out_lo, uint8_t *out_hi) {
    int a = 255, b = 0;
    for (int t = lo; t <= hi; ++t) {
      const int m = int((uint32_t(t) & ~(mask * 8)) | ((offset & mask) * 8));
      a = std::min(a, m);
      b = std::max(b, m);
    }
    *out_lo = uint8_t(a);
    *out_hi = uint8_t(b);
  };
  *q = HdTextureDrawQuery{};
  q->page_x = uint16_t((texpage & 15) * 64);
  q->page_y = (texpage & 16) ? 256 : 0;
  q->depth = uint8_t(depth);
  mapped(uv[0], uv[2], window & 31, window >> 10 & 31, &q->u_min, &q->u_max);
  mapped(uv[1], uv[3], window >> 5 & 31, window >> 15 & 31, &q->v_min, &q->v_max);
  q->clut_x = uint16_t(clut_x);
  q->clut_y = uint16_t(clut_y);
  q->vram = vram;
  q->vram_words = HD_TEXTURE_VRAM_WORDS;
  return true;
}

void hd_dump_query(HdTextureSession &session, const HdTextureDrawQuery &q, int semi) {
  if (!session.dump || session.dump_failed || hd_textures_state().dumps_suppressed) return;
  char message[256];
  if (duck_texture_pack_dump_draw(session.duck_pack, &q, semi, message, sizeof message) < 0) {
    session.dump_failed = true;  // dumping stops; replacements go on
    session.error = message;
  }
}

extern "C" void gpu_hd_textures_observe_draw(uint32_t texpage, int clut_x, int clut_y, const int *uv,
                                             uint32_t texture_window, int semi) {
  HdTextureSession *session = hd_textures_state().session.get();
  if (!session || !session->dump || session->dump_failed) return;
  HdTextureDrawQuery q;
  if (!hd_build_query(texpage, clut_x, clut_y, uv, texture_window, &q)) return;
  ++session->stats.draw_queries;
  hd_dump_query(*session, q, semi);
}
