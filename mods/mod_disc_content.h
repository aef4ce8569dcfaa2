/* mods/mod_disc_content.h — the mod runtime's disc content as the disc
 * reader asks for it: sectors appended after the disc, patches of the
 * committed plan, and mod audio tracks.
 *
 * Nothing reaches the disc reader before mod_runtime_enable_disc_patches:
 * until then every answer is "no session" (no extent, the disc's own sector
 * count, no patch, no audio track). The disc library reaches these through
 * the table mod_runtime_install_disc_hooks hands it. Emulation thread. */
#ifndef QV_MODS_MOD_DISC_CONTENT_H
#define QV_MODS_MOD_DISC_CONTENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t mod_runtime_disc_extent_start(void);
uint32_t mod_runtime_disc_sector_count(uint32_t disc_sectors);
int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t *buf, int length);
void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t *buf, int length);
int mod_runtime_cdda_track_count(void);
uint32_t mod_runtime_cdda_track_start(int track);
int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t *buf, int length, int *source_lba);

/* Hands the functions above to the disc reader's plain-function interface. */
void mod_runtime_install_disc_hooks(void);

#ifdef __cplusplus
}
#endif
#endif
