// render/opengl/present_thread/gl_present_slots.cpp — the OpenGL side of the
// present thread: the slot images the render thread draws into instead of the
// window, the present thread's own context (sharing objects with the main one)
// and its three callbacks, the start and end of the thread beside the render
// thread, the redirect of window binds, and the statistics text.
//
// The two contexts share textures, so a slot texture drawn on the render
// thread is read on the present thread; framebuffers are per context and
// exist on both sides. They order themselves only by fences: the render
// thread's fence guards a slot image until the present thread has waited
// for it, and the present thread's fence guards the slot until the render
// thread has waited for it before drawing into it again. Both waits are on
// the GPU; the render thread blocks on the CPU only when no slot is free.
#include <SDL.h>

#include <atomic>
#include <cstdio>

#include "diag/log.h"
#include "diag/telemetry/video_telemetry.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/present_thread/gl_present_thread.h"
#include "render/opengl/present_thread/present_thread.h"

namespace {

constexpr int kSlots = 4;

struct GlPtState {
  int want;                       // s_pt_want
  int slots = 3;                  // s_pt_slots, 2..4
  int on;                         // s_pt_on
  SDL_GLContext ctx;              // s_pt_ctx, sharing objects with the main context
  GLenum format = GL_RGBA8;       // RGB8 when the back buffer has no alpha
  // Render thread's context: per slot texture, depth-stencil, framebuffer.
  GLuint tex[kSlots], rb[kSlots], fbo[kSlots];
  int w[kSlots], h[kSlots], gen[kSlots];
  // Present thread's context: its read framebuffer per slot and the
  // generation of the slot image it was built for.
  GLuint p_fbo[kSlots];
  int p_gen[kSlots];
  int p_interval_gen;
};
GlPtState pt;
// Raised with the requested interval by the swap-interval setting on the
// emulation thread; the present thread applies it at its next present.
std::atomic<int> s_interval_gen{0}, s_interval{1};

void window_pixels(int *w, int *h) {
  *w = *h = 0;
  if (gl_renderer.win) SDL_GL_GetDrawableSize(gl_renderer.win, w, h);
}

int cb_ctx(void *, int on) {
  if (on) {
    if (SDL_GL_MakeCurrent(gl_renderer.win, pt.ctx) != 0) return 0;
    pt.p_interval_gen = -1;  // the interval is applied at the first present
    return 1;
  }
  for (int i = 0; i < kSlots; ++i) {
    if (pt.p_fbo[i]) p_glDeleteFramebuffers(1, &pt.p_fbo[i]);
    pt.p_fbo[i] = 0;
    pt.p_gen[i] = 0;
  }
  glFinish();
  SDL_GL_MakeCurrent(gl_renderer.win, nullptr);
  return 1;
}

uint64_t cb_present(void *, int slot, uint64_t fence) {
  if (pt.p_interval_gen != s_interval_gen.load()) {
    pt.p_interval_gen = s_interval_gen.load();
    const int interval = s_interval.load();
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0) SDL_GL_SetSwapInterval(1);
  }
  if (fence) {
    p_glWaitSync(reinterpret_cast<GLsync>(fence), 0, GL_TIMEOUT_IGNORED);
    p_glDeleteSync(reinterpret_cast<GLsync>(fence));
  }
  // This thread's binds go to the driver: the window redirect belongs to
  // the thread that holds the main context.
  const bool fresh = pt.p_fbo[slot] == 0;
  if (fresh) p_glGenFramebuffers(1, &pt.p_fbo[slot]);
  if (fresh || pt.p_gen[slot] != pt.gen[slot]) {
    p_glBindFramebuffer_raw(GL_READ_FRAMEBUFFER, pt.p_fbo[slot]);
    p_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pt.tex[slot], 0);
    pt.p_gen[slot] = pt.gen[slot];
  }
  int ww = 0, wh = 0;
  window_pixels(&ww, &wh);
  p_glBindFramebuffer_raw(GL_READ_FRAMEBUFFER, pt.p_fbo[slot]);
  p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  const int sw = pt.w[slot], sh = pt.h[slot];
  if (ww == sw && wh == sh) {
    p_glBlitFramebuffer(0, 0, sw, sh, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    glViewport(0, 0, ww, wh);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    p_glBlitFramebuffer(0, 0, sw, sh, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  GLsync done = p_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  SDL_GL_SwapWindow(gl_renderer.win);  // SDL2 reports no result for a swap
  psx_video_telemetry_present(1);
  return reinterpret_cast<uint64_t>(done);
}

void cb_dispose(void *, uint64_t fence) {
  if (fence) p_glDeleteSync(reinterpret_cast<GLsync>(fence));
}

void forget_slot_names() {
  for (int i = 0; i < kSlots; ++i) {
    pt.tex[i] = pt.rb[i] = pt.fbo[i] = 0;
    pt.w[i] = pt.h[i] = 0;
    pt.p_fbo[i] = 0;
    pt.p_gen[i] = 0;
  }
}

// The back buffer's alpha bits (8 when the driver cannot say).
int back_buffer_alpha(bool *error) {
  using GetAttachmentParameter = void(APIENTRY *)(GLenum, GLenum, GLenum, GLint *);
  auto query = reinterpret_cast<GetAttachmentParameter>(SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameteriv"));
  GLint alpha = 8;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (query) query(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
  *error = glGetError() != GL_NO_ERROR;
  return alpha;
}

void make_main_current() { SDL_GL_MakeCurrent(gl_renderer.win, static_cast<SDL_GLContext>(gl_renderer.ctx)); }

}  // namespace

// ---- render thread ----

GLuint pt_target_fbo(void) {
  const int slot = pt_current();
  if (slot < 0) return 0;
  int ww = 0, wh = 0;
  window_pixels(&ww, &wh);
  if (ww < 1) ww = 1;
  if (wh < 1) wh = 1;
  if (pt.fbo[slot] && pt.w[slot] == ww && pt.h[slot] == wh) return pt.fbo[slot];
  GLint tex_binding = 0, rb_binding = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex_binding);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &rb_binding);
  if (pt.fbo[slot]) p_glDeleteFramebuffers(1, &pt.fbo[slot]);
  if (pt.rb[slot]) p_glDeleteRenderbuffers(1, &pt.rb[slot]);
  if (pt.tex[slot]) glDeleteTextures(1, &pt.tex[slot]);
  pt.tex[slot] = new_surface_texture();
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(pt.format), ww, wh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  p_glGenRenderbuffers(1, &pt.rb[slot]);
  p_glBindRenderbuffer(GL_RENDERBUFFER, pt.rb[slot]);
  p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, ww, wh);
  p_glGenFramebuffers(1, &pt.fbo[slot]);
  p_glBindFramebuffer_raw(GL_FRAMEBUFFER, pt.fbo[slot]);
  p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pt.tex[slot], 0);
  p_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, pt.rb[slot]);
  if (p_glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    psx_log_out(QV_LOG "present thread: slot FBO incomplete\n");
  glBindTexture(GL_TEXTURE_2D, GLuint(tex_binding));
  p_glBindRenderbuffer(GL_RENDERBUFFER, GLuint(rb_binding));
  pt.w[slot] = ww;
  pt.h[slot] = wh;
  ++pt.gen[slot];
  return pt.fbo[slot];
}

GLuint pt_slot_fbo(int i) { return i >= 0 && i < kSlots ? pt.fbo[i] : 0; }

void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint framebuffer) {
  if (framebuffer == 0 && pt.on) {
    const GLuint slot = pt_target_fbo();
    if (slot) framebuffer = slot;
  }
  if (p_glBindFramebuffer_raw) p_glBindFramebuffer_raw(target, framebuffer);
}

void gl_present_thread_swap(void) {
  pt_target_fbo();
  GLsync fence = p_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  uint64_t older = 0;
  pt_submit(reinterpret_cast<uint64_t>(fence), &older, nullptr);
  if (older) {
    p_glWaitSync(reinterpret_cast<GLsync>(older), 0, GL_TIMEOUT_IGNORED);
    p_glDeleteSync(reinterpret_cast<GLsync>(older));
  }
  // Drawing continues in the newly assigned slot through the redirect.
  GLint draw_fb = 0, read_fb = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
  for (int i = 0; i < kSlots; ++i) {
    if (!pt.fbo[i]) continue;
    if (GLuint(draw_fb) == pt.fbo[i]) p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, 0);
    if (GLuint(read_fb) == pt.fbo[i]) p_glBindFramebuffer_raw(GL_READ_FRAMEBUFFER, 0);
  }
}

void gl_present_thread_note_interval(int interval) {
  s_interval.store(interval);
  s_interval_gen.fetch_add(1);
}

// ---- emulation thread ----

int gl_present_thread_running(void) { return pt.on; }
int gl_present_thread_wanted(void) { return pt.want; }

int gl_present_thread_begin(void) {
  if (!p_glFenceSync || !p_glWaitSync || !p_glDeleteSync) {
    psx_log_out(QV_LOG "present thread: no sync objects; swaps stay on the render thread\n");
    return 0;
  }
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  bool error = false;
  const int alpha = back_buffer_alpha(&error);
  pt.format = error || alpha > 0 ? GL_RGBA8 : GL_RGB8;
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  pt.ctx = SDL_GL_CreateContext(gl_renderer.win);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  if (!pt.ctx) {
    psx_log_out(QV_LOG "present thread: shared context failed (%s); swaps stay on the render thread\n",
                SDL_GetError());
    make_main_current();
    return 0;
  }
  // Creating a context made it current here.
  make_main_current();
  forget_slot_names();
  s_interval.store(gl_renderer.swap_interval);
  const PresentThreadConfig config{pt.slots, cb_ctx, cb_present, cb_dispose, nullptr};
  if (pt_start(&config)) {
    pt.on = 1;
    psx_log_out(QV_LOG "present thread on (%d slots)\n", pt.slots);
    return 1;
  }
  psx_log_out(QV_LOG "present thread: start failed; swaps stay on the render thread\n");
  SDL_GL_DeleteContext(pt.ctx);
  pt.ctx = nullptr;
  make_main_current();
  return 0;
}

void pt_end(void) {
  if (gl_renderer.ctx) glFlush();
  pt_stop();
  pt.on = 0;
  if (gl_renderer.ctx) {
    for (int i = 0; i < kSlots; ++i) {
      if (pt.fbo[i]) p_glDeleteFramebuffers(1, &pt.fbo[i]);
      if (pt.rb[i]) p_glDeleteRenderbuffers(1, &pt.rb[i]);
      if (pt.tex[i]) glDeleteTextures(1, &pt.tex[i]);
    }
  }
  forget_slot_names();
  if (pt.ctx) SDL_GL_DeleteContext(pt.ctx);
  pt.ctx = nullptr;
  if (gl_renderer.ctx) {
    make_main_current();
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
}

extern "C" {

void gl_renderer_set_present_thread(int want, int slots) {
  pt.want = want != 0;
  pt.slots = slots < 2 ? 2 : (slots > kSlots ? kSlots : slots);
}

int gl_renderer_present_thread_active(void) { return pt.on; }

int gl_renderer_present_thread_json(char *buffer, uint64_t size) {
  PresentThreadStats st{};
  pt_get_stats(&st);
  const double avg = st.presents ? double(st.present_ns) / double(st.presents) / 1e6 : 0.0;
  return std::snprintf(buffer, size_t(size),
                       "\"present_thread\":{\"active\":%d,\"slots\":%d,\"submits\":%llu,\"presents\":%llu,"
                       "\"waits\":%llu,\"wait_ms\":%.3f,\"swap_ms_avg\":%.3f,\"swap_ms_max\":%.3f,\"queued_high\":%d}",
                       pt.on, st.slots, static_cast<unsigned long long>(st.submits),
                       static_cast<unsigned long long>(st.presents), static_cast<unsigned long long>(st.waits),
                       double(st.wait_ns) / 1e6, avg, double(st.present_max_ns) / 1e6, st.queued_high);
}
}
