// disc/disc_tray.cpp — the multi-disc tray.
//
// Least form: the CD-ROM controller keeps no disc roster yet, so the tray
// holds at most the one disc that was mounted at boot: a change or
// re-insertion is refused as having no roster, a mod's request is never
// tried, and so the host hook is never called.
#include "disc/disc_tray.h"

extern "C" {

int psx_disc_tray_cycle(int, int) { return PSX_DISC_TRAY_NO_ROSTER; }

int psx_disc_tray_auto_poll(int, int) { return -1; }

void psx_disc_tray_reset_session(void) {}

void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook, void *) {}
}
