// The legacy pad configuration-mode behaviour, chosen at start-up. The pads
// are not built yet, so the choice changes nothing.
#include "input/input_session.h"

extern "C" void sio_set_legacy_cfg(int) {}
