/* state/session_services.h — savestates, rewind, the rollback self-check and
 * the netplay interface as the frontend's start-up and boot use them, in
 * one include. The frontend's netplay glue is the frontend's own
 * (frontend/netplay/netplay_frame_glue.h). */
#ifndef QV_STATE_SESSION_SERVICES_H
#define QV_STATE_SESSION_SERVICES_H

#include "state/netplay/netplay_exit_reason.h"
#include "state/netplay/psx_lobby_client.h"
#include "state/netplay/psx_netplay.h"
#include "state/rewind/psx_rewind.h"
#include "state/savestate/savestate.h"
#include "state/selfcheck/psx_selfcheck.h"

#endif
