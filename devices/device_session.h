/* devices/device_session.h — the CD-ROM controller, the SPU and the MDEC as
 * the frontend's boot sets them up.
 *
 * The SPU's boot services (spu_init, the shadow-mixer setting, the output
 * gate and ring, the audio trace) are its own headers', included here, as is
 * the MDEC's reset, mdec_init. The CD-ROM controller is not built yet and
 * answers neutrally: the drive remembers the image it was given and reports
 * it mounted when the file can be opened (the guest cannot read it until the
 * controller exists), and the disc roster and the speed settings are kept. */
#ifndef QV_DEVICES_DEVICE_SESSION_H
#define QV_DEVICES_DEVICE_SESSION_H

#include <stdint.h>

#include "devices/audio_trace.h"
#include "devices/mdec.h"
#include "devices/spu.h"
#include "devices/spu_shadow.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- CD-ROM controller ------------------------------------------------------ */
/* Resets the controller and mounts the image (none: lid open, no disc). */
void cdrom_init(const char *disc_path);
int cdrom_has_disc(void);
/* At most 8 discs; paths of 1024 characters or more are refused. The
 * selected disc is 1-based. */
void cdrom_disc_roster_set(const char *const *paths, int count, int selected);
int cdrom_disc_selected(void);
int cdrom_disc_roster_count(void);
const char *cdrom_disc_roster_path(int disc); /* null outside the roster */
/* Mounts roster disc n: 1 when it is now in the drive; 0 for a number
 * outside the roster, or when its image cannot be opened (the drive is then
 * empty and no disc is selected). */
int cdrom_disc_select(int n);
/* Opens and recloses the lid on the disc in the drive. */
void debug_force_cd_reinsert(void);
/* At most 16 routes of up to 64 sector entries; later routes are refused. */
void cdrom_register_warm_route(int32_t lba, const int32_t *entries, int count, int sectors_per_frame);
int cdrom_warm_route_count(void);
/* Disc speed divisor taken when the game starts: 0 instant, else 1, 2, 4... */
void cdrom_set_game_speed(int divisor);
void cdrom_set_instant_rate(int sectors_per_frame); /* clamped to 1..4096 */
int cdrom_get_instant_rate(void);
/* Once per host frame after a savestate load: shortens long pending drive
 * delays while the load's boost lasts (cdrom_savestate_boost.cpp). */
void cdrom_savestate_boost_vblank(void);


#ifdef __cplusplus
}
#endif
#endif
