// input/gamepad/host_rumble.h — player 1's rumble and JogCon force feedback,
// as the frontend's host frame drives them. Main thread only.
#pragma once

extern "C" {
// Once per vblank in a windowed run, after the pad sample: the serial port's
// motor values (with a mod's request) go to player 1's gamepad through SDL's
// rumble, and, with force feedback on and the pad presented as a JogCon, its
// motor command to the gamepad's haptic device as a constant force or a
// spring. Each send lasts 100 ms (rumble) or 120 ms (effects) and is renewed
// every vblank, so both stop by themselves once the game stops sending.
void update_controller_rumble(void);
// The force-feedback switch (g_jogcon_ffb, input_session.h).
int psx_jogcon_ffb_player_enabled(void);
}
