/* disc/disc_tray.h — the multi-disc tray: the one road of every disc change
 * or re-insertion, whoever asks (the in-game menu, the host's re-insert
 * hotkey, the debug server, a mod's scripted disc request).
 *
 * It selects a disc of the CD-ROM controller's roster, or cycles the lid on
 * the disc in the drive; keeps rewind and the savestate slot menu consistent
 * with the disc now in the drive; tells the host which disc went in; and
 * records every attempt, refusals included, in a 32-entry log. A game with
 * fewer than two discs has no roster to choose from: only re-insertion works.
 *
 * Disc numbers are 1-based roster positions; 0 means "no disc" in a log
 * entry's from and to, and "re-insert the current disc" in a request.
 *
 * Emulation thread only: the frame loop, the in-game menu and the debug
 * server's request handling all run there, so nothing here locks. Nothing
 * here logs or allocates. Compiles as C11 and as C++. */
#ifndef QV_DISC_DISC_TRAY_H
#define QV_DISC_DISC_TRAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of a tray operation (names from psx_disc_tray_result_name). */
enum PsxDiscTrayResult {
  PSX_DISC_TRAY_OK = 0,           /* "ok": selected or re-inserted */
  PSX_DISC_TRAY_NO_ROSTER = 1,    /* "no_roster": a disc was named, fewer than two exist */
  PSX_DISC_TRAY_OUT_OF_RANGE = 2, /* "out_of_range": below 0 or above the roster */
  PSX_DISC_TRAY_NETPLAY = 3,      /* "netplay": refused while netplay runs */
  PSX_DISC_TRAY_OPEN_FAILED = 4   /* "open_failed": the chosen image could not be opened */
};

/* Who asked (names from psx_disc_tray_origin_name; 0 is "unknown"). */
enum PsxDiscTrayOrigin {
  PSX_DISC_TRAY_FROM_MENU = 1,            /* "menu" */
  PSX_DISC_TRAY_FROM_HOTKEY_REINSERT = 2, /* "hotkey_reinsert" */
  PSX_DISC_TRAY_FROM_DEBUG_SELECT = 3,    /* "debug_select" */
  PSX_DISC_TRAY_FROM_DEBUG_REINSERT = 4,  /* "debug_reinsert" */
  PSX_DISC_TRAY_FROM_DEBUG_MENU = 5,      /* "debug_menu": reserved, no caller */
  PSX_DISC_TRAY_FROM_AUTO = 6             /* "auto": psx_disc_tray_auto_poll */
};

/* One log entry; the field names are also the keys of the debug server's
 * tray-log reply. */
typedef struct PsxDiscTrayEvent {
  uint64_t seq;           /* the operation's number, from 0 */
  uint64_t cycle;         /* psx_cycle_count at the time */
  int32_t origin;         /* a PsxDiscTrayOrigin */
  int32_t requested;      /* the disc asked for, 0 = re-insert */
  int32_t from;           /* the disc mounted before */
  int32_t to;             /* the disc mounted after */
  int32_t result;         /* a PsxDiscTrayResult */
  int32_t rewind_dropped; /* rewind snapshots this operation discarded */
} PsxDiscTrayEvent;

#define PSX_DISC_TRAY_LOG_ENTRIES 32

/* Called after the tray switched to a different roster disc: (context, disc
 * number from 1, that disc's path as UTF-8). */
typedef void (*PsxDiscTrayHostHook)(void *context, int disc, const char *path);

/* What the tray asks of the savestate layer above it, which registers the
 * table while the program starts (a static initialiser in
 * state/rewind/psx_rewind.cpp). Until it does, nothing is dropped and nothing
 * is notified. */
typedef struct PsxDiscTraySessionHooks {
  /* Empties the rewind ring; the number of snapshots it held. */
  int (*rewind_discard_history)(void);
  /* The slot menu's picture is stale: which slot files apply depends on
   * the disc in the drive. */
  void (*savestate_menu_note_slots_changed)(void);
} PsxDiscTraySessionHooks;

/* Installs the table (copied); null, or a null entry, answers neutrally. */
void psx_disc_tray_set_session_hooks(const PsxDiscTraySessionHooks *hooks);

/* Selects disc (1 to the roster size) or re-inserts the current one (0),
 * and logs the attempt; a PsxDiscTrayResult. */
int psx_disc_tray_cycle(int disc, int origin);
/* Once per host frame with the disc a mod's request names and whether the
 * request is active: -1 when nothing was tried, else the attempt's result.
 * A request is tried at most once per episode (a run of polls naming the
 * same disc). */
int psx_disc_tray_auto_poll(int disc, int enabled);
/* Forgets the scripted request; called when a session starts. */
void psx_disc_tray_reset_session(void);
/* A null hook also clears the context. */
void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook hook, void *context);

/* The roster size when it is 2 or more, else 0. */
int psx_disc_tray_disc_count(void);
/* The selected disc when the roster has 2 or more discs, else 0. */
int psx_disc_tray_mounted_disc(void);
/* The roster path of disc when the roster has 2 or more discs; null for a
 * number outside it, and for a game of one disc. */
const char *psx_disc_tray_disc_path(int disc);

/* Static names; "unknown" for codes not listed above. */
const char *psx_disc_tray_result_name(int code);
const char *psx_disc_tray_origin_name(int code);

/* Stores the address of the 32-entry log in *out (when out is not null) and
 * returns the number of operations so far. Operation k is entry k % 32; the
 * valid entries are those of the last min(total, 32) operations. */
uint64_t psx_disc_tray_log(const PsxDiscTrayEvent **out);

#ifdef __cplusplus
}
#endif
#endif
