/* mods/runtime/activation.h — arming the committed plan for one emulation
 * session, as the frontend's boot does it once the game is set up. Main
 * thread only. */
#ifndef QV_MODS_RUNTIME_ACTIVATION_H
#define QV_MODS_RUNTIME_ACTIVATION_H

#ifdef __cplusplus
extern "C" {
#endif

void mod_runtime_activate_plugins(void);
const char *mod_runtime_activation_error(void); /* null or empty: no error */

#ifdef __cplusplus
}
#endif
#endif
