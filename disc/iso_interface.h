/* disc/iso_interface.h — the disc reader as the CD-ROM controller sees it:
 * plain functions on an opaque handle of a mounted image.
 *
 * The mod runtime's disc content sits in front of the reader: sectors of
 * extents appended after the disc are served before the reader is asked,
 * committed patches are applied to every sector read, an appended extent
 * shows as one more data track, and mod audio tracks replace the track list
 * of the CD-audio view. The mod runtime lives above this library, so it
 * reaches in through a table it installs (iso_set_mod_disc_hooks); without
 * one, every answer is the one for "no mod session".
 *
 * Every function accepts a null handle and answers neutrally. Reads return
 * 1 on success and 0 on failure, and each is timed as a "disc_read" host
 * span. Called from the emulation thread only; nothing logs or throws.
 * Compiles as C11 and as C++. */
#ifndef QV_DISC_ISO_INTERFACE_H
#define QV_DISC_ISO_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the mod runtime answers about disc content (each entry may be null,
 * which answers as "no session"). mods/ installs it at boot, before the mod
 * plan is committed (mod_runtime_install_disc_hooks in mods/mod_disc_content.cpp,
 * called from commit_mod_plan in frontend/boot/boot_sequence.cpp). */
typedef struct IsoModDiscHooks {
  /* LBA where appended sectors begin; 0 when none are appended. */
  uint32_t (*disc_extent_start)(void);
  /* The disc's sector count, raised to the end of appended extents. */
  uint32_t (*disc_sector_count)(uint32_t disc_sectors);
  /* 1 when the LBA lies in an appended extent and buf was filled (raw: 0
   * user data, 1 a 2352-byte sector); else 0. */
  int (*read_disc_extent)(uint32_t lba, int raw, uint8_t *buf, int length);
  /* Applies the committed patches to a sector just read. */
  void (*patch_disc_sector)(uint32_t lba, int raw, uint8_t *buf, int length);
  /* 0 without mod audio tracks, else 1 + their number (track 1 is data). */
  int (*cdda_track_count)(void);
  /* Track 0: the lead-out; 2 and above: the start LBA of that track. */
  uint32_t (*cdda_track_start)(int track);
  /* 1: the mod supplied the 2352 bytes; 2: read the image at *source_lba;
   * anything else fails. */
  int (*read_cdda_sector)(uint32_t lba, uint8_t *buf, int length, int *source_lba);
} IsoModDiscHooks;

/* Installs the mod runtime's table (copied); null removes it. */
void iso_set_mod_disc_hooks(const IsoModDiscHooks *hooks);

/* A handle to a mounted image, or null when the image cannot be opened. */
void *iso_open(const char *path);
void iso_close(void *handle);

int iso_read_sector(void *handle, uint32_t lba, uint8_t *buf, int length);     /* 2048 bytes */
int iso_read_raw_sector(void *handle, uint32_t lba, uint8_t *buf, int length); /* 2352 bytes */
/* A 12-byte Q record; *valid becomes 1 with it. */
int iso_read_subq(void *handle, uint32_t lba, uint8_t *buf, int length, int *valid);

uint32_t iso_sector_count(void *handle);           /* 0 for null */
int iso_track_count(void *handle);                 /* 1 for null */
uint32_t iso_track_start_lba(void *handle, int track);
uint32_t iso_track_pregap_lba(void *handle, int track);
int iso_track_is_audio(void *handle, int track);

/* The CD-audio view: the disc's tracks, or the mod's audio tracks. */
int iso_cdda_track_count(void *handle);
uint32_t iso_cdda_track_start_lba(void *handle, int track);
uint32_t iso_cdda_track_pregap_lba(void *handle, int track);
int iso_cdda_track_is_audio(void *handle, int track);
uint32_t iso_cdda_sector_count(void *handle);
int iso_read_cdda_sector(void *handle, uint32_t lba, uint8_t *buf, int length); /* 2352 bytes */

#ifdef __cplusplus
}
#endif
#endif
