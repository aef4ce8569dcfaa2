/* state/state_host.h — what savestates, rewind and the rollback self-check
 * ask of the frontend above them, as a table the frontend registers while
 * the program starts (a static initialiser in frontend/netplay/netplay_glue.cpp):
 * the toasts for finished and refused saves and loads,
 * bringing presentation, audio and the renderers in line after a restore,
 * and on-screen messages.
 *
 * Until a table is registered (and for a null member) nothing is shown and
 * nothing follows a restore; test runners register their own. */
#ifndef QV_STATE_STATE_HOST_H
#define QV_STATE_STATE_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StateHostHooks {
  /* A save or load of slot (0..11) finished (ok non-zero) or failed. */
  void (*savestate_notify)(int is_load, int slot, int ok);
  /* A request was refused; text says why, for the player. */
  void (*savestate_refused)(int is_load, int slot, const char *text);
  /* A savestate or rewind load put a machine state in place. */
  void (*savestate_loaded)(void);
  /* The rollback self-check restored its snapshot. */
  void (*rb_snap_loaded)(void);
  /* A one-line on-screen message for ms milliseconds. */
  void (*osd_push)(const char *text, int ms);
} StateHostHooks;

/* Copies the table; null goes back to showing nothing. */
void state_host_register(const StateHostHooks *hooks);

#ifdef __cplusplus
}

namespace qv::state::host {
void savestate_notify(int is_load, int slot, int ok);
void savestate_refused(int is_load, int slot, const char *text);
void savestate_loaded();
void rb_snap_loaded();
void osd_push(const char *text, int ms);
}  // namespace qv::state::host
#endif
#endif
