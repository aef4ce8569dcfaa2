/* state/psx_netplay_rb.h — netplay rollback queries of the dispatcher.
 * Without netplay there is never a recovery pc nor a sticky block. */
#ifndef QV_STATE_PSX_NETPLAY_RB_H
#define QV_STATE_PSX_NETPLAY_RB_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero with *out_pc set when rollback offers a pc to resume at after the
 * guest's dispatch ended; always 0 (out_pc untouched). */
int psx_netplay_rb_recover_null_pc(CPUState *cpu, uint32_t *out_pc);
uint32_t psx_netplay_rb_sticky_bb_pc(void); /* always 0 */

#ifdef __cplusplus
}
#endif
#endif
