// input/gamepad/host_rumble.h — player 1's rumble and JogCon force feedback,
// as the frontend's host frame drives them, and the player's force-feedback
// switch (input/gamepad/host_rumble.cpp). Main thread only.
#pragma once

extern "C" {
// Once per vblank in a windowed run, after the pad sample: the serial port's
// motor values (with a mod's request) go to player 1's gamepad through SDL's
// rumble, and, with force feedback on and the pad presented as a JogCon, its
// motor command to the gamepad's haptic device as a constant force or a
// spring. Each send lasts 100 ms (rumble) or 120 ms (effects) and is renewed
// every vblank, so both stop by themselves once the game stops sending.
void update_controller_rumble(void);

// JogCon force feedback on (the title's default, set at start-up) and a
// reversed constant force. The player's setting overrides the default:
// turning it off stops a running effect at once; a change is reported on
// standard output.
extern int g_jogcon_ffb;
extern int g_jogcon_ffb_invert;
void psx_jogcon_ffb_set_player_enabled(int flag);
int psx_jogcon_ffb_player_enabled(void);
}
