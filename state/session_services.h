/* state/session_services.h — savestates, rewind, the rollback self-check and
 * the netplay interface as the frontend's start-up and boot use them.
 *
 * The frontend's netplay glue answers as a program without netplay. */
#ifndef QV_STATE_SESSION_SERVICES_H
#define QV_STATE_SESSION_SERVICES_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"
#include "state/netplay_exit_reason.h"
#include "state/psx_lobby_client.h"
#include "state/psx_netplay.h"
#include "state/psx_rewind.h"
#include "state/psx_selfcheck.h"
#include "state/savestate.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The frontend's netplay glue ----------------------------------------------- */
int host_pause_refuse_netplay(void); /* 1 while a session runs: always 0 */
void apply_netplay_local_viewport_aspect(int netplay);
void netplay_barrier_admit(int wait_mode);
/* After every presentation: the present-gap statistics of a session
 * (netplay_glue.cpp). */
void netplay_note_present(void);

#ifdef __cplusplus
}
#endif
#endif
