// frontend/menu/host_overlay.h — the host overlay services: what several
// parts of the program share to put things on top of the running game
// without knowing each other. A stack of named pause requests, one overlay
// draw hook (the in-game menu), one HUD draw hook (plugins), one input sink
// that may take SDL events before the game does, and the UI-capture flag
// that keeps pad and mouse input from the game while a menu has it. The
// video change masks are in quality/video_changes.h, the relaunch in relaunch.h.
//
// The pause stack, the probe and the sink are main-thread state. The draw
// hooks are installed on the main thread and run on the presenting thread;
// a hook may replace itself from inside its own draw.
#pragma once

union SDL_Event;

extern "C" {

typedef void (*PsxHostDrawFn)(int width, int height, void *context);
typedef int (*PsxHostInputSinkFn)(const SDL_Event *event, void *context);
// Answers non-zero to refuse a pause request with that reason.
typedef int (*PsxHostPauseRefuseProbe)(const char *reason);

constexpr int kPsxHostPauseSlots = 8;

// ---- Pause stack -----------------------------------------------------------------------------

// Pushes a request (reason null counts as "host"; the text is not copied, so
// callers pass literals). 0 when the probe refuses it or 8 are already held.
int psx_host_pause_push(const char *reason);
// Removes the top request; nothing when none is held.
void psx_host_pause_pop(void);
int psx_host_pause_depth(void);
// The top request's reason, or null when none is held.
const char *psx_host_pause_reason(void);
// Installs the refusal probe (null removes it).
void psx_host_pause_set_refuse_probe(PsxHostPauseRefuseProbe probe);

// ---- Draw hooks --------------------------------------------------------------------------------

// Replaces the overlay draw hook (null removes it). Returns once no draw of
// the old hook is still running, except when called from inside that draw.
// When memory runs out the old hook stays.
void psx_host_overlay_set_draw_cb(PsxHostDrawFn fn, void *context);
int psx_host_overlay_has_draw(void);
// Runs the overlay hook with the window size; nothing below 1 x 1.
void psx_host_overlay_draw(int width, int height);
// Replaces the HUD draw hook, with the same waiting rule.
void psx_host_set_hud_draw_cb(PsxHostDrawFn fn, void *context);
void psx_host_hud_draw(int width, int height);

// ---- Input sink and UI capture ----------------------------------------------------------------

void psx_host_set_input_sink(PsxHostInputSinkFn fn, void *context);
// 1 when the installed sink consumed the event (the caller drops it); 0 for a
// null event or without a sink.
int psx_host_input_sink_dispatch(const SDL_Event *event);
void psx_host_set_ui_capture(int on);
// Read on any thread.
int psx_host_ui_capture_active(void);
}
