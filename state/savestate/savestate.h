/* state/savestate/savestate.h — savestates: the twelve slots and their files, and the
 * safe-point poll of the console core. This folder also holds the slot
 * thumbnails, the migration of older states and the slot menu's picture; it
 * uses the machine snapshot (state/snapshot/) and the tables at the top of
 * state/ (state_core.h, state_host.h, state_glyphs.h).
 *
 * A slot is a set of files in the savestate folder: the machine snapshot
 * ("pst", state/snapshot/boot_state.h), a thumbnail ("thumb") and, with HD textures,
 * their residency ("hdres"). The folder is chosen by the BIOS in use (a
 * subfolder of the save root named by the BIOS token) and each name carries
 * the game's entry pc, the disc of a multi-disc game and the content plan's
 * fingerprint, so a run only ever sees states it can load:
 *
 *   <root>/<bios token>/state_<ENTRYPC>[_disc<n>][_mods_<64 hex>]_slot<NN>.<ext>
 *
 * Nothing works before savestate_configure. Main (emulation) thread only.
 *
 * Requests only record what is wanted; savestate_poll, called at safe
 * points of the interrupt check with the pc it is about to resume at, does
 * the work. A save needs a resume pc the dispatcher can enter and the
 * interrupt layer calls safe, and waits up to 2 s of host time for one. A
 * load keeps a raw snapshot of the running machine and puts it back when it
 * fails, so the machine goes on as before; a good load restarts dispatch at
 * the restored pc and never returns. Results reach the player through the
 * frontend's hooks (state/state_host.h). */
#ifndef QV_STATE_SAVESTATE_H
#define QV_STATE_SAVESTATE_H

#include <stddef.h>
#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SAVESTATE_SLOTS 12
#define SAVESTATE_MAX_FILE_BYTES 16777216u /* a "pst" file read back: 1 byte to 16 MiB */
#define SAVESTATE_THUMB_WIDTH 128
#define SAVESTATE_THUMB_HEIGHT 96
#define SAVESTATE_THUMB_HEADER_BYTES 12 /* "PSTH", u32 width, u32 height */
#define SAVESTATE_MIGRATION_MARKER ".pst_bios_isolated"

/* ---- Requests and the safe-point poll ---- */
/* The safe point (cpu required; hint: the resume pc of the interrupt check).
 * A pending save is served first, then a pending load; a good load does not
 * return. */
void savestate_poll(CPUState *cpu, uint32_t hint);
/* Stage a save or load of slot 0..11 for the next safe point; 1 when queued.
 * Refused (0) during netplay, with an invalid content scope, while the game
 * or its netplay profile blocks states, before savestate_configure, for a
 * slot out of range and, for loads, without the HLE thread scheduler; the
 * player-facing refusals go to the frontend's savestate_refused hook. A new
 * request replaces an older one of the same kind. */
int savestate_request_load(int slot);
int savestate_request_save(int slot);
/* The same without the netplay check; the load form drops a staged blob. */
int savestate_request_save_protocol(int slot);
int savestate_request_load_protocol(int slot);
/* Stages a snapshot handed in as bytes (copied; 1 byte to 64 MiB) for the
 * next load, in place of a slot file. */
int savestate_request_load_blob_protocol(const uint8_t *data, size_t length);
/* 1 while a save or a load waits for its safe point. */
int savestate_pending(void);

/* What happened to the requests: the status generation advances once per
 * finished operation; pending is set while one waits for its safe point. */
typedef struct SavestateStatus {
  uint32_t generation;
  int pending;
  int last_ok;      /* result of the last operation */
  int last_is_load; /* 1 load, 0 save */
  int last_slot;    /* -1 before the first request */
} SavestateStatus;
void savestate_get_status(SavestateStatus *out);
/* The status as JSON members without braces: "generation", "pending",
 * "last_ok", "last_op" ("load" or "save"), "last_slot", in that order;
 * nothing for a null text or a size of 0. */
void savestate_status_json(char *text, size_t size);
/* Drops pending requests (the scope changed or the game blocked states): a
 * dropped save or load counts as failed; nothing is shown. */
void savestate_cancel_requests(void);
/* One-shot results, each cleared when read, and the resume pc of the last
 * good save (0 after a failure). */
int savestate_take_save_failed(void);
int savestate_take_load_failed(void);
int savestate_take_load_completed(void);
uint32_t savestate_last_save_pc(void);
/* Forgets every request and the status (tests). */
void savestate_reset_for_test(void);

/* ---- Scope ---- */
/* Once at start-up, after the disc scope: the save root (null or empty: names
 * relative to the current folder), the BIOS checksum and entry pc every
 * snapshot must carry, the BIOS token ("openbios" or "scph1001") and the
 * built-in OpenBIOS's checksum (to sort legacy files). With a root and a
 * token, older unscoped files in the root move once into their BIOS's
 * subfolder (marker file SAVESTATE_MIGRATION_MARKER in the root). A root of
 * 512 characters or more leaves the module unconfigured. */
void savestate_configure(const char *root, uint32_t bios_checksum, uint32_t entry_pc, const char *bios_token,
                         uint32_t openbios_wordsum);
/* Disc number above 0: names carry "_disc<n>"; 0 or less: nothing. */
void savestate_set_disc_scope(int disc);
/* The content plan's fingerprint: null or empty clears the token (valid);
 * 64 lowercase hexadecimal digits give "_mods_<fp>"; anything else is
 * invalid and refuses every slot until a valid scope is set. 1 when valid.
 * A change of validity or token cancels pending requests. */
int savestate_set_content_scope(const char *fingerprint);
void savestate_set_title_blocked(int blocked); /* blocking cancels pending requests */
int savestate_title_blocked(void);

/* ---- Slots (slot 0 to 11) ---- */
/* The "pst" name into buf (cleared first); 0 when unconfigured, the content
 * scope is invalid, the slot is out of range or the name does not fit (599
 * characters, or the caller's buffer). */
int savestate_slot_path(int slot, char *buf, size_t size);
int savestate_slot_exists(int slot); /* the "pst" file is there and not empty */
/* 1 with the modification time (seconds since the epoch) of a non-empty
 * "pst" file; else 0 (*out_time set to 0 first). */
int savestate_slot_mtime(int slot, int64_t *out_time);
/* The whole "pst" file (1 byte to 16 MiB) in a new buffer the caller frees
 * with free(). */
int savestate_read_slot(int slot, uint8_t **out, size_t *out_size);
/* A ready snapshot into the slot's "pst" file, through a temporary sibling
 * moved over it; failures are logged ("savestate: write_slot ..."). */
int savestate_write_slot(int slot, const uint8_t *data, size_t length);
/* 1 when the slot's snapshot header would load here; else the reasons:
 * "not_configured", "missing", or the header check's tokens. */
int savestate_slot_compatible(int slot, char *reason, size_t reason_size);

/* ---- Thumbnails: "PSTH", u32 128, u32 96, then 128 x 96 pixels 0xFFRRGGBB ---- */
/* The displayed picture, sampled down, into the slot's "thumb" file. */
int savestate_capture_thumb(int slot);
/* width must be 128 and height 96; 1 when the header matched and every
 * pixel was read into pixels. */
int savestate_read_thumb(int slot, uint32_t *pixels, int width, int height);

/* ---- Accessors ---- */
const char *savestate_dir(void);      /* the savestate folder ("" when none) */
const char *savestate_root_dir(void); /* the save root */
const char *savestate_bios_token(void);
uint32_t savestate_openbios_wordsum(void);
/* The BIOS checksum and entry pc snapshots must carry; either may be null. */
void savestate_get_integrity(uint32_t *bios_checksum, uint32_t *entry_pc);

#ifdef __cplusplus
}
#endif
#endif
