// frontend/video/frame/frame_input.h — host input into the serial port and the
// guest's vibration back to player 1's gamepad, once per host frame.
#pragma once

// The input step outside netplay: multitap, mod controller source, the
// self-check's replayed or forced input, the sample (or, headless, the
// released pads), the port-2 override release and PSX_HOLD_PADS.
void frame_input_step(bool headless);
// The optional second sample after pacing: the sample, the port-2 release
// and PSX_HOLD_PADS.
void frame_input_resample();
// Rumble and JogCon force feedback for player 1, in windowed runs only: a
// headless run has no gamepad to drive, and its trace stays silent.
void frame_rumble_step(bool headless);
// Stops player 1's force feedback and motors and forgets the rumble state,
// so nothing shakes while the guest is paused.
void frame_rumble_stop();
