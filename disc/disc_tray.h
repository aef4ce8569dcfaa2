/* disc/disc_tray.h — the multi-disc tray: the one road of every disc change
 * or re-insertion (in-game menu, re-insert hotkey, a mod's disc request). */
#ifndef QV_DISC_DISC_TRAY_H
#define QV_DISC_DISC_TRAY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Results of a tray operation. */
enum PsxDiscTrayResult {
  PSX_DISC_TRAY_OK = 0,
  PSX_DISC_TRAY_NO_ROSTER = 1,    /* fewer than two discs */
  PSX_DISC_TRAY_OUT_OF_RANGE = 2,
  PSX_DISC_TRAY_NETPLAY = 3,      /* refused during netplay */
  PSX_DISC_TRAY_OPEN_FAILED = 4
};

/* Who asked. */
enum PsxDiscTrayOrigin {
  PSX_DISC_TRAY_FROM_MENU = 1,
  PSX_DISC_TRAY_FROM_HOTKEY_REINSERT = 2,
  PSX_DISC_TRAY_FROM_DEBUG_SELECT = 3,
  PSX_DISC_TRAY_FROM_DEBUG_REINSERT = 4,
  PSX_DISC_TRAY_FROM_DEBUG_MENU = 5,
  PSX_DISC_TRAY_FROM_AUTO = 6
};

/* Called after a disc was inserted: (context, disc number, image path). */
typedef void (*PsxDiscTrayHostHook)(void *context, int disc, const char *path);

/* Selects disc (1 to the roster size) or re-inserts the current one (0);
 * a PsxDiscTrayResult. */
int psx_disc_tray_cycle(int disc, int origin);
/* Once per host frame with a mod's disc request and whether it is active:
 * -1 when nothing was tried, else the result of the attempt. */
int psx_disc_tray_auto_poll(int disc, int enabled);
/* Forgets the scripted request when a session starts. */
void psx_disc_tray_reset_session(void);
/* A null hook also clears the context. */
void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook hook, void *context);

#ifdef __cplusplus
}
#endif
#endif
