/* mods/runtime/guest_memory.h — the host's side of the internal resolution
 * request a plugin makes through the mod API (psx_mod_set_internal_resolution,
 * mods/runtime/psx_mod_api.h): the frontend's resolution settings read it,
 * its boot clears it. Emulation thread only. */
#ifndef QV_MODS_RUNTIME_GUEST_MEMORY_H
#define QV_MODS_RUNTIME_GUEST_MEMORY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Internal resolution (lines 120..8192) a plugin asked for; 0 for none. */
int psx_mod_internal_resolution_request(void);
void psx_mod_internal_resolution_reset(void);

#ifdef __cplusplus
}
#endif
#endif
