// frontend/menu/host_pause.h — the host pause stack of the in-game menu, as
// far as the start-up needs it: the probe that may refuse pause requests.
#pragma once

extern "C" {
// Installs the probe (null removes it); a non-zero answer refuses a request.
void psx_host_pause_set_refuse_probe(int (*probe)(void));
// Whether the installed probe refuses a pause request now (0 without a probe).
int psx_host_pause_refused(void);
}
