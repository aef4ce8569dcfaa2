/* diag/telemetry/present_image_ring.h — thumbnails of the last 600 presented
 * frames, 120 pixels high in 5-6-5 colour, so a debugging tool can look back
 * at what the player saw after a glitch.
 *
 * Frames come in as 120 ready rows of RGBA bytes or as a full-size ARGB
 * image the ring boxes down itself; lookups by frame id or by push sequence
 * return new 24-bit RGB copies. The pixel area (about 99 MiB) is allocated
 * at the first push or readiness query, never before; PSX_PRESENT_IMAGE_RING
 * starting with '0' switches the ring off for the process. While frozen
 * (the capture mark), pushes are ignored.
 *
 * Meant for the presenting thread and debug commands on the emulation
 * thread: slot fields are plain atomic stores read without locks, so a
 * reader may see a slot while it is refilled. */
#ifndef QV_DIAG_PRESENT_IMAGE_RING_H
#define QV_DIAG_PRESENT_IMAGE_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PRESENT_IMAGE_RING_SLOTS 600u
#define PRESENT_IMAGE_RING_HEIGHT 120
#define PRESENT_IMAGE_RING_MAX_W 720

/* (width x 120 + height / 2) / height held to 1..720; 0 for a size that is
 * not positive. */
int present_image_ring_thumb_w(int width, int height);
int present_image_ring_accepting(void);
/* 120 rows of RGBA bytes, width 1..720 (row i of the slot is source row i,
 * or 119 - i when flipped). */
void present_image_ring_push(uint32_t frame, const uint8_t *rgba, int width, int stride_bytes, int flipped);
/* A full-size ARGB image, averaged down box by box. */
void present_image_ring_push_argb(uint32_t frame, const uint32_t *argb, int width, int height, int stride_pixels);
int present_image_ring_set_frozen(int frozen); /* returns the new flag */
int present_image_ring_frozen(void);
void present_image_ring_span(uint32_t *first_frame, uint32_t *last_frame, uint32_t *count);
void present_image_ring_sequence_span(uint32_t *first, uint32_t *last);
/* 1 and a new width x 120 x 3 RGB image (the caller frees it with free())
 * for the first valid slot holding that frame id; 0 otherwise. */
int present_image_ring_get_rgb(uint32_t frame, uint8_t **image, int *width, int *height);
int present_image_ring_get_sequence_rgb(uint32_t sequence, uint8_t **image, int *width, int *height, uint32_t *frame);
/* Frees the pixel area and forgets everything, the switch included (tests). */
void present_image_ring_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
