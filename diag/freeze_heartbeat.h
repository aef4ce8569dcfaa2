/* diag/freeze_heartbeat.h — the freeze watchdog. */
#ifndef QV_DIAG_FREEZE_HEARTBEAT_H
#define QV_DIAG_FREEZE_HEARTBEAT_H

#ifdef __cplusplus
extern "C" {
#endif

void freeze_heartbeat_start(const char *label); /* starts the watchdog once */
void freeze_heartbeat_set_paused(int paused);

#ifdef __cplusplus
}
#endif
#endif
