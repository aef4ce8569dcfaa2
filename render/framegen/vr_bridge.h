/* render/framegen/vr_bridge.h — the VR output bridge, as the renderer sees
 * it. No VR runtime is part of the program, so a VR session never runs and
 * the bridge holds nothing but its reset state. */
#ifndef QV_RENDER_FRAMEGEN_VR_BRIDGE_H
#define QV_RENDER_FRAMEGEN_VR_BRIDGE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Whether VR output runs for the view (the first argument is not read):
 * always 0. */
int psx_openxr_session_active(int unused, int view);
/* Frees the bridge's buffers and resets its state (renderer shutdown). */
void psx_openxr_shutdown(void);

#ifdef __cplusplus
}
#endif
#endif
