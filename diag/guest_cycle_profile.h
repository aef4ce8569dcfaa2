/* diag/guest_cycle_profile.h — the guest cycle profiler. Not built yet:
 * installing it leaves the scheduler's sampling hook alone and reports a
 * period of 0 (sampling off). */
#ifndef QV_DIAG_GUEST_CYCLE_PROFILE_H
#define QV_DIAG_GUEST_CYCLE_PROFILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t guest_cycle_profile_install(void); /* the sampling period installed */

#ifdef __cplusplus
}
#endif
#endif
