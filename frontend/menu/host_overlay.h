// frontend/menu/host_pause.h — the host overlay services of the in-game
// menu: the host pause stack and its refusal probe, and the input sink that
// may take SDL events before the game does.
//
// Nothing installs a sink or pushes a pause yet (the menu host is not built),
// so events always reach the game and the stack stays empty.
#pragma once

union SDL_Event;

extern "C" {
// Installs the probe (null removes it); a non-zero answer refuses a request.
void psx_host_pause_set_refuse_probe(int (*probe)(void));
// Whether the installed probe refuses a pause request now (0 without a probe).
int psx_host_pause_refused(void);
// The number of pause requests held.
int psx_host_pause_depth(void);
// 1 when the installed input sink consumed the event (the caller drops it);
// 0 for a null event or without a sink.
int psx_host_input_sink_dispatch(const SDL_Event *event);
}
