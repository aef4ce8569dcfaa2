// render/opengl/post/gl_post_settings.cpp — which post-effect stages run and
// how strongly: bloom, the player's preset (PSX_POST_SHADER wins over the
// setting), post anti-aliasing; loading a stage with its log lines and status;
// the live uniform table; what the stages ask of the rest of the renderer
// (projection, bloom mask, depth).
//
// Out-of-range values are clamped or replaced by their default, never
// refused.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/log.h"
#include "diag/switches.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/post/gl_post.h"
#include "render/opengl/post/gl_post_api.h"
#include "render/opengl/prims/gl_pgxp.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "runtime/include/qv_assert.h"

// Holds the choices that decide which post-effect stages run and turns them into demands on the
// rest of the renderer. Setters store into glpost under the render-thread bracket; those for bloom
// and the preset then recompute the projection, mask and depth wishes from the settings and the
// flags of loaded chains. The chain runner loads a stage through the same loader at its first run,
// while the player's preset is loaded as soon as its path is set. The live uniform table stays
// outside the bracket and relies on its own spinlock.
PfxLiveUniform s_pfx_live[kPfxLiveUniforms];
// Entries below this count are in use. It only grows and a name keeps its index, which lets a
// reader drop the lock between two entries.
int s_pfx_nlive = 0;
std::atomic_flag s_pfx_live_lock = ATOMIC_FLAG_INIT;

namespace {

constexpr int kStageErrBytes = 256;
constexpr float kBloomMax = 2.0f;

// Spins until the flag is free, so a holder must do little work and must not take the lock again
// on its own thread, which would never end.
struct LiveLock {
  LiveLock() {
    while (s_pfx_live_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~LiveLock() { s_pfx_live_lock.clear(std::memory_order_release); }
};

// Indexed by stage, so the order must follow the kPfxStage values. The null entry is the player's
// preset, which is loaded from a file.
const char *const kBuiltinNames[kPfxStages] = {"bloom", nullptr, "fxaa", "fxaa_hq"};

// The FXAA stage the mode runs, or -1.
int active_fxaa() { return glpost.post_aa == 1 ? kPfxStageFxaa : glpost.post_aa == 2 ? kPfxStageFxaaHq : -1; }

// Takes the -1 of active_fxaa as "no stage". The chain's flags count only once it is parsed and
// while it has not failed.
bool stage_reads(int index, int PostEffectChain::*flag) {
  if (index < 0) return false;
  const PfxStage &st = glpost.stage[index];
  return st.loaded && !st.failed && st.chain.*flag;
}

// Appends text JSON-escaped; false when it does not fit.
bool json_string(char *buf, int cap, int &n, const char *s) {
  auto put = [&](const char *t, int len) {
    // One byte stays free for the terminator: with cap 8 and n 5, two characters fit and three are
    // refused.
    if (n + len >= cap) return false;
    std::memcpy(buf + n, t, size_t(len));
    n += len;
    buf[n] = 0;
    return true;
  };
  if (!put("\"", 1)) return false;
  // Read as unsigned, so bytes of 128 and above are not taken for control characters and pass
  // through unchanged.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
    char esc[8];
    int len = 0;
    if (*p == '"' || *p == '\\') {
      esc[0] = '\\';
      esc[1] = char(*p);
      len = 2;
    } else if (*p < 32) {
      len = std::snprintf(esc, sizeof esc, "\\u%04x", *p);
    } else {
      esc[0] = char(*p);
      len = 1;
    }
    if (!put(esc, len)) return false;
  }
  return put("\"", 1);
}

bool appendf(char *buf, int cap, int &n, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
bool appendf(char *buf, int cap, int &n, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int len = std::vsnprintf(buf + n, size_t(cap - n), fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the whole text needs, so a cut text shows here. n then stays put
  // and the caller must discard the buffer.
  if (len < 0 || n + len >= cap) return false;
  n += len;
  return true;
}

}  // namespace

// Holds the lock for one entry's copy at a time and compares names outside it. v is untouched when
// the name is missing, so a caller can preload it with a default.
int pfx_live_lookup(const char *name, float v[4]) {
  for (int i = 0;; ++i) {
    PfxLiveUniform e;
    {
      LiveLock lock;
      if (i >= s_pfx_nlive) return 0;
      e = s_pfx_live[i];
    }
    if (!std::strcmp(e.name, name)) {
      std::memcpy(v, e.v, sizeof e.v);
      return 1;
    }
  }
}

void pfx_projection_publish(int on) {
  // Recorded before the hook is tested: a missing hook leaves proj_sent different, and
  // postfx_present tries again on that difference.
  glpost.proj_wanted = on;
  if (!g_gl_host_hooks.postfx_projection_enable) return;
  g_gl_host_hooks.postfx_projection_enable(on);
  glpost.proj_sent = on;
}

// Expects a cleared stage record, as history marks are only ever set here. A failure is remembered
// in the record, so the file is not parsed again until the stage is released.
int pfx_stage_load(int index) {
  PfxStage &st = glpost.stage[index];
  char err[kStageErrBytes] = "";
  const int ok = index == kPfxStageUser
                     ? pfx_chain_load_file(glpost.user_path, &st.chain, err, sizeof err)
                     : pfx_chain_builtin(kBuiltinNames[index], &st.chain, err, sizeof err);
  const char *what = index == kPfxStageUser ? glpost.user_path : "built-in";
  if (!ok) {
    psx_log_out(QV_LOG "post effect '%s' not loaded: %s\n", what, err);
    if (index == kPfxStageUser) std::snprintf(glpost.user_status, sizeof glpost.user_status, "not loaded: %s", err);
    st.failed = 1;
    return 0;
  }
  // The parser refuses a chain past its limits, so the tables sized by them hold it.
  QV_ASSERT(st.chain.pass_count >= 0 && st.chain.pass_count <= kPfxMaxPasses);
  for (int i = 0; i < st.chain.pass_count; ++i) {
    QV_ASSERT(st.chain.passes[i].input_count >= 0 && st.chain.passes[i].input_count <= kPfxMaxInputs &&
              st.chain.passes[i].uniform_count >= 0 && st.chain.passes[i].uniform_count <= kPfxMaxUniforms);
    for (int k = 0; k < st.chain.passes[i].input_count; ++k)
      if (st.chain.passes[i].inputs[k].source == kPfxSrcHistory) st.uses_history[i] = 1;
  }
  st.loaded = 1;
  if (index == kPfxStageUser) {
    psx_log_out(QV_LOG "post shader '%s' (%d passes%s)\n", glpost.user_path, st.chain.pass_count,
                st.chain.uses_mask ? ", mask" : "");
    // Says only "parsed" because programs are compiled at the first run, where build_pass may
    // replace this status.
    std::snprintf(glpost.user_status, sizeof glpost.user_status, "parsed: %d passes", st.chain.pass_count);
  }
  return 1;
}

void pfx_mask_wanted_update(void) {
  const int fxaa = active_fxaa();
  // The projection follows from the settings alone, whether or not a chain is loaded yet.
  pfx_projection_publish(glpost.bloom > 0.0f || glpost.user_path[0] || fxaa >= 0 ? 1 : 0);
  const int mask = glpost.bloom > 0.0f || stage_reads(kPfxStageUser, &PostEffectChain::uses_mask) ||
                           stage_reads(fxaa, &PostEffectChain::uses_mask)
                       ? 1
                       : 0;
  glpost.depth_on = (glpost.bloom > 0.0f && stage_reads(kPfxStageBloom, &PostEffectChain::uses_depth)) ||
                            stage_reads(kPfxStageUser, &PostEffectChain::uses_depth) ||
                            stage_reads(fxaa, &PostEffectChain::uses_depth)
                        ? 1
                        : 0;
  // The geometry side is told only when the wish flips, not at every setter call.
  if (mask != s_bcls_on) {
    s_bcls_on = mask;
    pgxp_update_render_wanted();
  }
}

extern "C" {

void gl_renderer_set_post_shader(const char *path) {
  gl_rt_bracket("post_shader");
  // The environment is consulted until it names a preset; from then on that preset stays and the
  // path argument is ignored.
  if (!glpost.user_env) {
    const char *env = psx_env_value("PSX_POST_SHADER");
    if (env && *env) {
      pfx_stage_release(kPfxStageUser, gl_renderer.ctx != nullptr);
      std::snprintf(glpost.user_path, sizeof glpost.user_path, "%s", env);
      glpost.user_env = 1;
    }
  }
  if (!glpost.user_env) {
    // Releasing clears the loaded and failed marks, without which the load below would be skipped
    // for the new path.
    pfx_stage_release(kPfxStageUser, gl_renderer.ctx != nullptr);
    std::snprintf(glpost.user_path, sizeof glpost.user_path, "%s", path ? path : "");
  }
  const PfxStage &st = glpost.stage[kPfxStageUser];
  if (glpost.user_path[0] && !st.loaded && !st.failed) pfx_stage_load(kPfxStageUser);
  pfx_mask_wanted_update();
}

int gl_renderer_post_shader_loaded(void) {
  gl_rt_bracket("post_shader");
  const PfxStage &st = glpost.stage[kPfxStageUser];
  return st.loaded && !st.failed ? 1 : 0;
}

int gl_renderer_post_shader_debug(char *buffer, int capacity) {
  if (!buffer || capacity < 1) return 0;
  gl_rt_bracket("post_shader_debug");
  // A private copy keeps the lock free during the formatting below.
  PfxLiveUniform live[kPfxLiveUniforms];
  int nlive = 0;
  {
    LiveLock lock;
    nlive = s_pfx_nlive;
    std::memcpy(live, s_pfx_live, sizeof live);
  }
  int n = 0;
  buffer[0] = 0;
  bool ok = appendf(buffer, capacity, n, "\"path\":") && json_string(buffer, capacity, n, glpost.user_path) &&
            appendf(buffer, capacity, n, ",\"status\":") &&
            json_string(buffer, capacity, n, glpost.user_status) && appendf(buffer, capacity, n, ",\"uniforms\":{");
  // Nine significant digits are enough to restore a float exactly.
  for (int i = 0; ok && i < nlive; ++i)
    ok = (i == 0 || appendf(buffer, capacity, n, ",")) && json_string(buffer, capacity, n, live[i].name) &&
         appendf(buffer, capacity, n, ":[%.9g,%.9g,%.9g,%.9g]", double(live[i].v[0]), double(live[i].v[1]),
                 double(live[i].v[2]), double(live[i].v[3]));
  ok = ok && appendf(buffer, capacity, n, "}");
  // A text cut short would be broken JSON, so the caller gets all of it or nothing.
  if (!ok) {
    buffer[0] = 0;
    return 0;
  }
  return n;
}

void gl_renderer_set_bloom(float strength) {
  gl_rt_bracket("set_bloom");
  const char *env = psx_env_value("PSX_BLOOM");
  if (env && *env) strength = std::strtof(env, nullptr);
  // 3.5 becomes 2, and -1 becomes 0. NaN fails the first comparison and also ends as 0, which
  // turns bloom off.
  glpost.bloom = strength > 0.0f ? (strength < kBloomMax ? strength : kBloomMax) : 0.0f;
  pfx_mask_wanted_update();
}

float gl_renderer_get_bloom(void) { return glpost.bloom; }

// Values out of range leave the setting alone, so a strength of -1 with a threshold of 0 only
// queries. Output fields not assigned below stay zero.
void gl_renderer_bloom_debug(float strength, float threshold, int, GlBloomDebug *out) {
  gl_rt_bracket("bloom_debug");
  if (strength >= 0.0f && strength <= kBloomMax) {
    glpost.bloom = strength;
    pfx_mask_wanted_update();
  }
  if (threshold > 0.0f && std::isfinite(threshold)) glpost.bloom_thr = threshold;
  if (!out) return;
  *out = GlBloomDebug{};
  out->strength = glpost.bloom;
  out->threshold = glpost.bloom_thr;
  out->passes = glpost.bloom_passes;
  out->reused = glpost.reused;
}

int gl_renderer_set_post_aa(int mode) {
  gl_rt_bracket("post_aa");
  // 1 picks fxaa and 2 picks fxaa_hq; another value, such as 3, turns both off.
  glpost.post_aa = mode == 1 || mode == 2 ? mode : 0;
  return 1;
}

int gl_renderer_post_aa(void) {
  gl_rt_bracket("post_aa");
  return glpost.post_aa;
}

uint64_t gl_renderer_post_aa_passes(void) {
  gl_rt_bracket("post_aa_stats");
  return glpost.paa_passes;
}

double gl_renderer_post_aa_gpu_us(void) { return 0.0; }

void psx_host_set_post_uniform(const char *name, float x, float y, float z, float w) {
  // An overlong name is refused rather than cut, since a cut name could match a different uniform.
  if (!name || !*name || std::strlen(name) >= size_t(kPfxNameBytes)) return;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(w)) return;
  // Search and insertion share one hold of the lock; otherwise two threads could add the same name
  // twice.
  LiveLock lock;
  int i = 0;
  while (i < s_pfx_nlive && std::strcmp(s_pfx_live[i].name, name)) ++i;
  if (i == s_pfx_nlive) {
    // With the table full, new names are dropped while known ones can still be updated.
    if (s_pfx_nlive >= kPfxLiveUniforms) return;
    ++s_pfx_nlive;
    std::snprintf(s_pfx_live[i].name, sizeof s_pfx_live[i].name, "%s", name);
  }
  s_pfx_live[i].v[0] = x;
  s_pfx_live[i].v[1] = y;
  s_pfx_live[i].v[2] = z;
  s_pfx_live[i].v[3] = w;
}

}  // extern "C"
