// input/sio/sio_legacy_cfg.cpp — the legacy pad configuration behaviour, chosen
// from the game's configuration at start-up (before the boot, so sio_init
// keeps it). Its own file: the start-up tests stand this setter in.
#include "input/sio/sio_internal.h"
#include "input/sio/sio_pad.h"

extern "C" void sio_set_legacy_cfg(int flag) { qv::sio::pad_set_legacy(flag); }
