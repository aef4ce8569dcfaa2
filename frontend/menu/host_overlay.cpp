// frontend/menu/host_overlay.cpp — see host_overlay.h.
//
// The overlay hook is one heap record {function, context} swapped whole by
// an atomic exchange. A draw raises the in-flight count before it reads the
// pointer, so a replacer that sees the count at 0 after its exchange knows
// nobody still uses the old record and may free it. A replacer inside the
// hook's own draw cannot wait for itself, nor make the presenting thread
// wait for another thread's draw: it leaves the old record allocated, on a
// list that keeps it until the process ends (a few bytes per replacement
// from inside a draw). The HUD hook is guarded by a byte spin lock with the
// same in-flight count. The exchange and the count are sequentially
// consistent: the drawer's increment-then-read and the replacer's
// exchange-then-read must not pass each other.
#include "frontend/menu/host_overlay.h"

#include <atomic>
#include <new>
#include <thread>

namespace {

struct DrawHook {
  PsxHostDrawFn fn;
  void *context;
  DrawHook *retired_next;  // on the retired list: the record retired before it
};

struct HostOverlayState {
  // Pause stack (main thread).
  const char *pause_reason[kPsxHostPauseSlots];
  int pause_depth;
  PsxHostPauseRefuseProbe pause_refuse;
  // Overlay draw hook (installed on the main thread, drawn on the presenting one).
  std::atomic<DrawHook *> draw;
  std::atomic<int> draw_inflight;
  // Records replaced from inside a draw, newest first; never freed.
  std::atomic<DrawHook *> retired;
  // HUD draw hook, under hud_lock.
  std::atomic<bool> hud_lock;
  PsxHostDrawFn hud_fn;
  void *hud_ctx;
  std::atomic<int> hud_inflight;
  // Input sink (main thread) and UI capture (read anywhere).
  PsxHostInputSinkFn sink;
  void *sink_ctx;
  std::atomic<int> ui_capture;
};
HostOverlayState s;

// Set while this thread runs the overlay or HUD function.
thread_local bool s_in_draw = false;
thread_local bool s_in_hud = false;

void wait_until_idle(const std::atomic<int> &inflight) {
  while (inflight.load() != 0) std::this_thread::yield();
}

void hud_lock() {
  while (s.hud_lock.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}
void hud_unlock() { s.hud_lock.store(false, std::memory_order_release); }

}  // namespace

extern "C" {

// ---- Pause stack -----------------------------------------------------------------------------

int psx_host_pause_push(const char *reason) {
  if (s.pause_refuse && s.pause_refuse(reason)) return 0;
  if (s.pause_depth >= kPsxHostPauseSlots) return 0;
  s.pause_reason[s.pause_depth++] = reason ? reason : "host";
  return 1;
}

void psx_host_pause_pop(void) {
  if (s.pause_depth > 0) s.pause_reason[--s.pause_depth] = nullptr;
}

int psx_host_pause_depth(void) { return s.pause_depth; }

const char *psx_host_pause_reason(void) { return s.pause_depth > 0 ? s.pause_reason[s.pause_depth - 1] : nullptr; }

void psx_host_pause_set_refuse_probe(PsxHostPauseRefuseProbe probe) { s.pause_refuse = probe; }

// ---- Draw hooks --------------------------------------------------------------------------------

void psx_host_overlay_set_draw_cb(PsxHostDrawFn fn, void *context) {
  DrawHook *next = nullptr;
  if (fn) {
    next = new (std::nothrow) DrawHook{fn, context, nullptr};
    if (!next) return;
  }
  DrawHook *old = s.draw.exchange(next);
  if (s_in_draw) {
    // Another thread's draw may still hold it: it cannot be freed here.
    if (old) {
      old->retired_next = s.retired.load();
      while (!s.retired.compare_exchange_weak(old->retired_next, old)) {
      }
    }
    return;
  }
  wait_until_idle(s.draw_inflight);
  delete old;
}

int psx_host_overlay_has_draw(void) { return s.draw.load(std::memory_order_acquire) ? 1 : 0; }

void psx_host_overlay_draw(int width, int height) {
  if (width < 1 || height < 1) return;
  s.draw_inflight.fetch_add(1);
  const DrawHook *hook = s.draw.load();
  if (hook && hook->fn) {
    s_in_draw = true;
    hook->fn(width, height, hook->context);
    s_in_draw = false;
  }
  s.draw_inflight.fetch_sub(1);
}

void psx_host_set_hud_draw_cb(PsxHostDrawFn fn, void *context) {
  hud_lock();
  s.hud_ctx = context;
  s.hud_fn = fn;
  hud_unlock();
  if (!s_in_hud) wait_until_idle(s.hud_inflight);
}

void psx_host_hud_draw(int width, int height) {
  if (width < 1 || height < 1) return;
  hud_lock();
  const PsxHostDrawFn fn = s.hud_fn;
  void *const ctx = s.hud_ctx;
  s.hud_inflight.fetch_add(1);
  hud_unlock();
  if (fn) {
    s_in_hud = true;
    fn(width, height, ctx);
    s_in_hud = false;
  }
  s.hud_inflight.fetch_sub(1);
}

// ---- Input sink and UI capture ----------------------------------------------------------------

void psx_host_set_input_sink(PsxHostInputSinkFn fn, void *context) {
  s.sink = fn;
  s.sink_ctx = fn ? context : nullptr;
}

int psx_host_input_sink_dispatch(const SDL_Event *event) {
  if (!event || !s.sink) return 0;
  return s.sink(event, s.sink_ctx) ? 1 : 0;
}

void psx_host_set_ui_capture(int on) { s.ui_capture.store(on ? 1 : 0, std::memory_order_relaxed); }

int psx_host_ui_capture_active(void) { return s.ui_capture.load(std::memory_order_relaxed); }

}  // extern "C"
