/* state/psx_netplay.h — the netplay interface. This build has no netplay
 * library, so no session ever runs. */
#ifndef QV_STATE_PSX_NETPLAY_H
#define QV_STATE_PSX_NETPLAY_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t psx_netplay_active(void);                    /* always 0 */
void psx_netplay_poll_snap(CPUState *cpu, uint32_t pc); /* empty */

/* The host frame's side (psx_netplay_frame.cpp). */
void psx_netplay_finish_frame(void);      /* ends the netplay input frame: empty */
int psx_netplay_in_load_barrier(void);    /* always 0 */

#ifdef __cplusplus
}
#endif
#endif
