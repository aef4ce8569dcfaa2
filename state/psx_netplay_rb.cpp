/*
 * Offers the dispatcher no recovery pc and no sticky block.
 */
#include "state/psx_netplay_rb.h"

extern "C" int psx_netplay_rb_recover_null_pc(CPUState *, uint32_t *) { return 0; }
extern "C" uint32_t psx_netplay_rb_sticky_bb_pc(void) { return 0; }
