// frontend/video/frame_input.h — host input into the serial port and the
// guest's vibration back to player 1's gamepad, once per host frame.
#pragma once

#include <cstdint>

extern "C" {
extern uint32_t g_rumble_vblank;  // rumble updates so far
// The rumble a mod asked for (set by the mod API's host rumble request): it
// lapses 8 rumble updates after its stamp.
struct PsxModRumble {
  uint8_t small_on;
  uint8_t large;
  uint8_t present;
  uint32_t stamp;  // g_rumble_vblank when it was set
};
extern PsxModRumble g_mod_rumble;
}

// The input step outside netplay: multitap, mod controller source, the
// self-check's replayed or forced input, the sample (or, headless, the
// released pads), the port-2 override release and PSX_HOLD_PADS.
void frame_input_step(bool headless);
// The optional second sample after pacing: the sample, the port-2 release
// and PSX_HOLD_PADS.
void frame_input_resample();
// Rumble and JogCon force feedback for player 1 (headless: only when
// PSX_RUMBLE_TRACE exists).
void frame_rumble_step(bool headless);

// The JogCon effect word of a motor command and strength byte: low 16 bits
// the signed constant force, high 16 bits the spring; 0 for no effect.
uint32_t jogcon_effect_word(uint8_t command, uint8_t strength, bool invert);
