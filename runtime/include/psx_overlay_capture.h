/* runtime/include/psx_overlay_capture.h — capture of guest code loaded at run time, as
 * the DMA controller sees it. Capture is not built yet: both calls do
 * nothing. */
#ifndef PSX_OVERLAY_CAPTURE_H
#define PSX_OVERLAY_CAPTURE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void overlay_capture_before_dma(uint32_t addr, uint32_t length);
void overlay_capture_on_dma(uint32_t addr, uint32_t length, const uint8_t *bytes);

#ifdef __cplusplus
}
#endif
#endif
