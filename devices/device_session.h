/* devices/device_session.h — the CD-ROM controller, the SPU and the MDEC as
 * the frontend's boot sets them up.
 *
 * The SPU's boot services (spu_init, the shadow-mixer setting, the output
 * gate and ring, the audio trace) are its own headers', included here, as is
 * the MDEC's reset, mdec_init. The CD-ROM controller's are below: its reset
 * with the image to mount, the disc roster of a multi-disc game, the disc
 * speed and the warm routes of the game configuration. */
#ifndef QV_DEVICES_DEVICE_SESSION_H
#define QV_DEVICES_DEVICE_SESSION_H

#include <stdint.h>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_shadow.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- CD-ROM controller ------------------------------------------------------ */
/* Resets the controller; a non-null path replaces the mounted image (an image
 * that cannot be opened leaves the drive empty). The roster, the speed
 * settings and the CD volume survive; warm routes do not. */
void cdrom_init(const char *disc_path);

/* The disc roster of a multi-disc game: at most 8 paths, each under 1,024
 * characters (longer and null paths are skipped); selected is 1-based and
 * becomes 0 outside the new roster. Setting the roster mounts nothing. */
void cdrom_disc_roster_set(const char *const *paths, int count, int selected);
int cdrom_disc_roster_count(void);
const char *cdrom_disc_roster_path(int disc); /* null outside the roster */
int cdrom_disc_selected(void);                 /* 0: none */
/* Mounts roster disc n through a full lid cycle (the guest sees the shell
 * open for two seconds); 1 when disc n is now mounted. */
int cdrom_disc_select(int disc);
/* Opens and recloses the lid on the mounted disc. */
void debug_force_cd_reinsert(void);
/* A successful select tells the savestate code the disc number through the
 * session table (psx_session.h, savestate_set_disc_scope). */
uint32_t cdrom_mounted_sector_count(void);
int cdrom_mounted_track_count(void);

/* Disc speed divisor taken when the game starts: 0 instant, else 1, 2, 4... */
void cdrom_set_game_speed(int divisor);
void cdrom_set_instant_rate(int sectors_per_frame); /* clamped to 1..4096 */
int cdrom_get_instant_rate(void);

/* Warm routes: after a Setloc to arm_lba, a Setloc sequence that follows
 * entries[0..count) is read at sectors_per_frame. At most 16 routes of 1 to
 * 64 entries; others are ignored. Cleared by cdrom_init. */
void cdrom_register_warm_route(int32_t arm_lba, const int32_t *entries, int count, int sectors_per_frame);
int cdrom_warm_route_set_enabled(int enabled);

#ifdef __cplusplus
}
#endif
#endif
