// frontend/video/frame/host_events.h — host events, hotkeys and fast-forward of
// the host frame: the SDL event drain with the keyboard hotkeys and window
// close, player 1's gamepad hotkeys and the buttons they claim, manual
// fast-forward (hold, toggle, speed, pacing and presentation thinning), and
// the mod frame hooks.
#pragma once

#include <cstdint>

extern "C" {
extern uint32_t g_p1_claim_latched;   // buttons held since a direct hotkey claimed them
extern uint32_t g_p1_claimed_buttons; // withheld from player 1's pad this frame
// Appends hook to the list run every frame (null is ignored).
void mod_register_frame_hook(void (*hook)(void));
// s_presentation_fast_forward (pacing/present_cadence.h) for the render passes.
int psx_presentation_fast_forward(void);
}

// [KeyMap] action indices.
enum HostKeymapAction {
  kKeyFullscreen = 0,
  kKeyTurbo = 1,
  kKeyVolumeUp = 2,
  kKeyVolumeDown = 3,
  kKeyDisplayPerf = 4,
  kKeyRewind = 5,
  kKeySaveStateMenu = 6,
  kKeyScanlines = 7,
  kKeyTurboToggle = 8,
  kKeyCaptureMark = 9,
  kKeyOpenLauncher = 10,
};

// Drains the SDL event queue. False only after a netplay soft exit started;
// closing the window outside netplay shuts the runtime down and ends the
// process with exit code 0.
bool drain_host_events();
void fast_forward_toggle_flip();
// The fast-forward speed (read once): -1 unlimited, else 2..16.
int fast_forward_speed();
// Step 11: which gamepad buttons pad hotkeys claim this frame.
void pad_hotkey_claims_update();
// Step 12: the gamepad hotkeys (after the drain and the pause service).
void gamepad_hotkeys_frame();
// Whether the fallback menu's pad chord (Back with the left stick) is held
// as its loop ends, so that a chord still held does not open it again.
void host_events_note_menu_chord(int held);
// Runs the mod frame hooks in registration order.
void run_mod_frame_hooks();

enum class FastForwardStep { kOff, kPresent, kSkip };
// Step 27: whether this frame is fast-forwarded; kPresent goes on to
// presentation without the normal pacing, kSkip skips it. Each
// fast-forwarded frame counts into g_frame_diag_counters (diag/frame_diag.h).
FastForwardStep fast_forward_frame();

// The session reset's part: the fast-forward presentation counter.
void host_events_session_reset();
