// render/opengl/render_pass/gl_gen_images.cpp — the three generation slots of
// frame interpolation by render passes: their image textures, the copy of the
// displayed picture into them, promotion when the presenter captures the next
// guest frame, presentation of the image (or blend of two) nearest each present
// instant, the presents that came due during a pass, PNG dumps of promoted
// generations, and the counters.
//
// Index: textures; capture; promotion; presentation; dumps; public entries.
//
// Times are the presenter's counter (interp_counter), which is also the
// counter the transaction times passes with. A generation's open_cycle is
// the guest cycle count when it opened, so "young" means opened fewer than
// 4 x plan_period vblank periods of guest time ago, however many of those
// frames the presenter saw. Without a guest clock (no host hooks) every
// generation counts as young.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "diag/telemetry/latency_ring.h"
#include "platform/fs_beneath.h"
#include "render/framegen/png_writer.h"
#include "render/framegen/vr/vr_bridge.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_pass/gl_rp.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/wide/gl_wide.h"
#include "render/opengl/wide_ops/gl_wide_ops.h"

// Keeps generated in-between pictures in three slots of textures and shows them at the right
// moment; the slots, flags and counters live in gl_gen. A pass reserves textures in a slot, and
// when the next guest frame arrives pass_gen_on_frame picks a matching slot, stamps its start and
// span and makes it current. pass_gen_present turns the time into a position within that span and
// draws one image or a blend of two. gl_rp_service_presents takes the same path for presents
// already due. Expiry, replacement and reset only clear a slot's flags, so its textures can be
// reused.
GlGenState gl_gen = [] {
  GlGenState g{};
  // Slot 0 starts as the current one, so the first images are written to slot 1.
  g.write = 1;
  g.promote = -1;
  return g;
}();

namespace {

// Positions are measured in spans, 1.0 being the end of a generation. A present counts as late
// only past 1.015625, which for a span of 2000 ticks is more than 31.25 ticks after the end.
constexpr double kLatePosition = 1.0 + 1.0 / 64.0;
constexpr uint32_t kYoungWindows = 4; /* a generation older than 4 windows is not promoted */

// The dump request: directory, generations left, serial of the next.
struct GenDump {
  char dir[400] = {};
  int left = 0;
  uint64_t serial = 0;
};
GenDump s_dump;

// ---- textures ---------------------------------------------------------------------
void delete_slot_textures(int slot, int context_current) {
  // Without a current context the names are only forgotten, because no GL call could delete them.
  // The recorded width and height are left for the caller to set.
  if (context_current && gl_renderer.ctx && gl_gen.alloc_n[slot] > 0)
    glDeleteTextures(gl_gen.alloc_n[slot], gl_gen.tex[slot]);
  std::fill(std::begin(gl_gen.tex[slot]), std::end(gl_gen.tex[slot]), 0u);
  gl_gen.alloc_n[slot] = 0;
}

// ---- promotion --------------------------------------------------------------------
// The oldest valid, unpromoted, young generation that matches the frame now;
// unmatched counts frames for which one was waiting but none matched.
int choose_promotion(int crop_x, int crop_y, int path, int w, int h) {
  uint64_t now = 0, frame_cycles = 0;
  const bool clocked = g_gl_host_hooks.guest_clock && g_gl_host_hooks.guest_clock(&now, &frame_cycles);
  uint32_t mask = 0;
  uint64_t serials[kGlGenSlots];
  bool waiting = false;
  for (int i = 0; i < kGlGenSlots; ++i) {
    const RenderPassGeneration &g = gl_gen.gen[i];
    serials[i] = g.serial;
    if (!g.valid || g.promoted) continue;
    waiting = true;
    // The limit is strict: with plan_period 2 and 500000 cycles per frame it is 4 x 2 x 500000 =
    // 4000000 cycles, so an age of 3999999 is young and 4000000 is not.
    const bool young =
        !clocked || now - g.open_cycle < uint64_t(kYoungWindows) * g.plan_period * frame_cycles;
    // Each candidate sets the bit of its slot, so matches in slots 0 and 2 give a mask of 5, and
    // the serials then decide between them.
    if (young && render_pass_gen_flip_matches(g.flip_shown, g.crop_x, g.crop_y, g.source_path, g.capture_w,
                                              g.capture_h, crop_x, crop_y, path, w, h))
      mask |= 1u << i;
  }
  if (waiting && !mask) ++gl_gen.unmatched;
  return render_pass_generation_oldest(mask, serials, kGlGenSlots);
}

// ---- presentation -------------------------------------------------------------------
bool slot_presentable(const RenderPassGeneration &g, const GlInterpView &v) {
  // The span is a divisor in pass_gen_present, so zero must be turned away here. Path and size
  // must equal the presenter's current view, or a picture of another layout would be shown.
  return g.valid && g.promoted && g.present_span > 0.0 && g.source_path == v.source_path && g.capture_w == v.w &&
         g.capture_h == v.h;
}

// A change of the VR session forgets interpolation and every generation.
bool vr_changed() {
  const int on = psx_openxr_session_active(0, 0) ? 1 : 0;
  if (on == gl_gen.vr_seen) return false;
  // Stored before the reset so that one change of session causes one reset; the next call finds no
  // difference and returns false.
  gl_gen.vr_seen = on;
  interp_reset_state();
  return true;
}

// ---- dumps ---------------------------------------------------------------------------
void write_image(GLuint texture, const RenderPassGeneration &g, uint32_t index, std::vector<uint8_t> &rgb) {
  // The directory takes at most 399 characters, which leaves 65 for the file name and its
  // terminator. Serial 3, image 1 and phase 32768 give g003_01_a32768.png.
  char path[sizeof s_dump.dir + 64];
  std::snprintf(path, sizeof path, "%s/g%03llu_%02u_a%05u.png", s_dump.dir, (unsigned long long)s_dump.serial,
                index, g.phases[index]);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The whole texture is written to rgb, so the texture must not be larger than the capture size
  // the buffer was made for.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  // The folder may hold links a client put there: the file itself is never
  // reached through one.
  std::FILE *file = qv::platform::create_file_nofollow(path);
  if (!file) return;
  png_write_channels(file, rgb.data(), g.capture_w, g.capture_h);
  std::fclose(file);
}

}  // namespace

// Grows the slot up to count and keeps textures that already have the right size: with 2 present
// and 5 wanted, 3 are made. If one cannot be made, those before it stay counted in alloc_n and a
// later call continues from there.
int pass_gen_reserve(int slot, uint32_t count, int width, int height, RenderPassBeginDiag *diag) {
  if (slot < 0 || slot >= kGlGenSlots || width <= 0 || height <= 0) return 0;
  if (count > render_pass_image_cap(width, height)) {
    if (diag) diag->resource = "generation_slot_cap";
    return 0;
  }
  // All textures of a slot share one size, so a change drops the whole set and the loop below
  // starts again from none.
  if (gl_gen.alloc_w[slot] != width || gl_gen.alloc_h[slot] != height) {
    delete_slot_textures(slot, 1);
    gl_gen.alloc_w[slot] = width;
    gl_gen.alloc_h[slot] = height;
  }
  while (uint32_t(gl_gen.alloc_n[slot]) < count) {
    // Errors left by earlier calls are drained first, and the oldest is kept apart in
    // gl_error_before, so that gl_error describes this texture.
    const GLenum before = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    if (diag) {
      if (before != GL_NO_ERROR) diag->gl_error_before = uint32_t(before);
      diag->resource = "generation_texture";
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    if (!tex) {
      if (diag) diag->gl_error = uint32_t(glGetError());
      return 0;
    }
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // These textures have one level only. The default minifying filter expects mipmaps and would
    // leave them incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (diag) diag->gl_error = uint32_t(glGetError());
    ++gl_rp_allocs;
    gl_gen.tex[slot][gl_gen.alloc_n[slot]++] = tex;
  }
  return 1;
}

void pass_capture_into(GLuint texture, const RenderPassGeneration &g) {
  // Queued drawing has to reach the surface before it is copied, or the image would lack it.
  if (hiw_queue_records()) hiw_flush_rule();
  glBindTexture(GL_TEXTURE_2D, texture);
  if (g.source_path == 1) {
    const int slot = gl_wide.w > 0 ? wide_slot_of(g.crop_x) : -1;
    // Without a wide surface for this crop nothing is copied and the texture keeps its old
    // contents.
    if (slot >= 0 && gl_wide.fbo[slot]) {
      wide_blit_center_rows(gl_wide.fbo[slot], g.crop_x, g.crop_y, g.crop_h);
      const int ws = gl_wide.as[slot] > 0 ? gl_wide.as[slot] : 1;
      p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_wide.fbo[slot]);
      // Takes the full width of the wide surface but only the rows of the crop: with ws 2, crop_y
      // 16 and crop_h 240 these are rows 32 to 511.
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, ws * g.crop_y, ws * gl_wide.w, ws * g.crop_h);
    }
  } else {
    const int s = gl_renderer.hr_scale > 0 ? gl_renderer.hr_scale : 1;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
    // The crop is scaled to the surface: at scale 4, a 320x240 crop at 8,16 is read as 1280x960
    // from 32,64. The texture must be at least that large, or GL rejects the copy.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s * g.crop_x, s * g.crop_y, s * g.crop_w, s * g.crop_h);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

uint64_t pass_guest_cycle(void) {
  uint64_t now = 0, frame_cycles = 0;
  return g_gl_host_hooks.guest_clock && g_gl_host_hooks.guest_clock(&now, &frame_cycles) ? now : 0;
}

void pass_gen_on_frame(int crop_x, int crop_y, int source_path, int w, int h, double interval_ticks) {
  const int slot = choose_promotion(crop_x, crop_y, source_path, w, h);
  if (slot < 0) return;
  // The generation shown until now is retired before cur moves on. If the chosen slot is already
  // current this must be skipped, since it would invalidate the very generation being promoted.
  if (gl_gen.cur != slot) {
    gl_gen.gen[gl_gen.cur].valid = 0;
    gl_gen.gen[gl_gen.cur].promoted = 0;
  }
  RenderPassGeneration &g = gl_gen.gen[slot];
  g.promoted = 1;
  g.present_start = double(interp_counter());
  // The images are spread over plan_period source intervals. With a period of 2 and an interval of
  // 20000 ticks the span is 40000, and a present 10000 ticks after the start has position 0.25.
  g.present_span = double(g.plan_period) * interval_ticks;
  // Must precede the dump below, so that the file of image 0 holds the picture captured here.
  if (!g.flip_shown) pass_capture_into(gl_gen.tex[slot][0], g);
  gl_gen.cur = slot;
  gl_gen.promote = -1;
  ++gl_gen.promotions;
  if (s_dump.left > 0) pass_dump_generation(slot);
}

int pass_gen_present(uint64_t now) {
  RenderPassGeneration &g = gl_gen.gen[gl_gen.cur];
  const GlInterpView v = gl_interp_view();
  if (!slot_presentable(g, v)) return 0;
  const double position = (double(now) - g.present_start) / g.present_span;
  uint32_t lower = 0, upper = 0;
  double weight = 0.0;
  // Selection runs before the tests for context, enabling and VR, so a generation whose time has
  // passed is retired and counted even while drawing is not possible.
  if (!render_pass_gen_select_mode(g.phases, g.image_count, position, v.hold, &lower, &upper, &weight)) {
    ++gl_gen.expired;
    g.valid = 0;
    return 0;
  }
  if (!gl_renderer.ctx || !v.enabled) return 0;
  // Has to come before vr_seen is read, because it brings that field up to date. On the call that
  // notices a change nothing is drawn.
  if (vr_changed()) return 0;
  if (gl_gen.vr_seen || v.suspended || v.valid <= 0) return 0;
  interp_present_textures(gl_gen.tex[gl_gen.cur][lower], gl_gen.tex[gl_gen.cur][upper], float(weight),
                          v.blend_mode);
  ++gl_gen.presents;
  // Equal indices mean that a single image was shown, which is not counted as a blend.
  if (lower != upper) ++gl_gen.blends;
  if (position > kLatePosition) ++gl_gen.late;
  return 1;
}

void pass_dump_generation(int slot) {
  const RenderPassGeneration &g = gl_gen.gen[slot];
  std::vector<uint8_t> rgb;
  try {
    rgb.resize(size_t(g.capture_w) * size_t(g.capture_h) * 3);
  } catch (const std::bad_alloc &) {
    return;
  }
  if (rgb.empty()) return;
  // Rows are packed without padding to fit width x 3 bytes. At a width of 321 a row has 963 bytes,
  // which the usual alignment of 4 would stretch to 964 and so overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (uint32_t i = 0; i < g.image_count; ++i) write_image(gl_gen.tex[slot][i], g, i, rgb);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // The early returns above skip these two lines, so a failed allocation or an empty picture uses
  // up no dump and no serial.
  ++s_dump.serial;
  --s_dump.left;
}

void pass_gen_release(int context_current) {
  for (int slot = 0; slot < kGlGenSlots; ++slot) {
    delete_slot_textures(slot, context_current);
    gl_gen.alloc_w[slot] = gl_gen.alloc_h[slot] = 0;
    // The records go with the textures; a generation left valid would be presented from texture
    // name 0.
    gl_gen.gen[slot] = RenderPassGeneration{};
  }
  gl_gen.promote = -1;
}

GlPassAsks gl_pass_asks;

void pass_fill_tables(void) {
  gl_present_asks.generations_reset = pass_generations_reset;
  GlInterpPassAsks &a = gl_interp_pass_asks;
  a.generations_reset = pass_generations_reset;
  a.note_present = pass_plan_note_present;
  a.note_wait = pass_plan_note_wait;
  a.note_interval = pass_plan_note_interval;
  a.gen_present = pass_gen_present;
  a.gen_on_frame = pass_gen_on_frame;
}

void pass_generations_reset(void) {
  // Only the flags are cleared. Textures, serials and counters stay, so the next generation needs
  // no new allocation at the same size.
  for (RenderPassGeneration &g : gl_gen.gen) g.valid = g.promoted = 0;
  gl_gen.promote = -1;
  // A pair made before the reset (a loaded state, another scale) must not
  // come back while it still looks fresh.
  if (gl_pass_asks.stereo_drop_pair) gl_pass_asks.stereo_drop_pair();
}

void gl_rp_service_presents(void) {
  if (gl_rp_availability(0) != 0 || gl_pass.active) return;
  const GlInterpView v = gl_interp_view();
  FrameInterpolationSchedule *schedule = gl_interp_schedule();
  // One source interval in presenter ticks: a counter of 1000000 per second and 50 Hz give 20000.
  const double interval = double(interp_frequency()) / v.source_hz;
  for (;;) {
    const double horizon = schedule->next_interval_start + interval;
    uint64_t due = 0;
    if (!frame_interpolation_schedule_due(schedule, interp_counter(), horizon, &due)) return;
    latency_ring_mark(2);
    // The counter is read again instead of using the due time, so the image chosen suits the
    // moment it is really drawn.
    const int presented = pass_gen_present(interp_counter());
    latency_ring_mark(3);
    // The schedule is consumed only after a successful present; one that drew nothing is left
    // unconsumed for the presenter.
    if (!presented) return;
    frame_interpolation_schedule_consume(schedule);
    ++gl_gen.early;
  }
}

int gl_rp_set_flip_shown(int flag) {
  gl_rt_bracket("pass_set_flip_shown");
  gl_gen.flip_shown = flag ? 1 : 0;
  return gl_gen.flip_shown;
}

extern "C" {

void gl_renderer_pass_service_presents(void) {
  gl_rt_bracket("pass_service_presents");
  gl_rp_service_presents();
}

int gl_renderer_pass_set_flip_shown(int flag) { return gl_rp_set_flip_shown(flag); }

void gl_renderer_pass_dump_arm(const char *directory, int count) {
  gl_rt_bracket("pass_dump_arm");
  // An empty directory or a count of zero or less disarms a dump that is still running.
  if (!directory || !directory[0] || count <= 0) {
    s_dump.left = 0;
    return;
  }
  std::snprintf(s_dump.dir, sizeof s_dump.dir, "%s", directory);
  s_dump.left = count;
  s_dump.serial = 0;
}

uint32_t gl_renderer_pass_image_textures(uint64_t *bytes) {
  gl_rt_bracket("pass_image_textures");
  uint32_t n = 0;
  uint64_t total = 0;
  for (int slot = 0; slot < kGlGenSlots; ++slot) {
    n += uint32_t(gl_gen.alloc_n[slot]);
    // RGBA8 takes 4 bytes per pixel, so 5 textures of 320x240 add 1536000 bytes.
    total += uint64_t(gl_gen.alloc_n[slot]) * uint64_t(gl_gen.alloc_w[slot]) * uint64_t(gl_gen.alloc_h[slot]) * 4;
  }
  if (bytes) *bytes = total;
  return n;
}

void gl_renderer_pass_diag(RenderPassPresentDiag *dst) {
  gl_rt_bracket("pass_diag");
  if (!dst) return;
  *dst = RenderPassPresentDiag{};
  dst->promotions = gl_gen.promotions;
  dst->pass_presents = gl_gen.presents;
  dst->blended_presents = gl_gen.blends;
  dst->expired = gl_gen.expired;
  dst->unmatched_flips = gl_gen.unmatched;
  dst->early_presents = gl_gen.early;
  dst->cost_us = gl_rp_cost_us();
  // Describes the current slot whether or not its generation is still valid.
  dst->frame_images = gl_gen.gen[gl_gen.cur].image_count;
  dst->late_presents = gl_gen.late;
  dst->cost_rewarms = gl_rp_cost_rewarms();
}

}  // extern "C"
