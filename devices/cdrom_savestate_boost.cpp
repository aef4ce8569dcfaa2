// devices/cdrom_savestate_boost.cpp — the CD-ROM read boost after a
// savestate load, which lets the drive catch up on its pending delays.
//
// Least form: savestates are not built, so no load ever arms the boost and
// the per-frame step has nothing to shorten.
#include "devices/device_session.h"

extern "C" void cdrom_savestate_boost_vblank(void) {}
