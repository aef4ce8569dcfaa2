/*
 * Returns at once without reading its argument, so null works too.
 */
#include "state/boot_state.h"

extern "C" void boot_state_trigger_capture(CPUState *) {}
