// input/gamepad/host_rumble.h — the player's JogCon force-feedback switch
// (input/gamepad/host_rumble.cpp).
#pragma once

extern "C" {
// JogCon force feedback on (the title's default, set at start-up) and a
// reversed constant force. The player's setting overrides the default:
// turning it off stops a running effect at once; a change is reported on
// standard output.
extern int g_jogcon_ffb;
extern int g_jogcon_ffb_invert;
void psx_jogcon_ffb_set_player_enabled(int flag);
}
