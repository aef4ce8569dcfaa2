/* devices/spu/spu_shadow.h — the shadow mixer and its verifier.
 *
 * The shadow mixer mixes the same voices as the console mixer again, in
 * floating point with cubic (Catmull-Rom) interpolation instead of the
 * console's Gaussian one. A verifier compares the two mixes' level envelopes
 * over windows of 65,536 frames (about 1.5 s); only while it judges them
 * equivalent does the shadow mix replace the console frames. It has no
 * reverb, CD audio or noise, so a game leaning on those falls back to the
 * console mix on its own. Emulation thread only; nothing is allocated. */
#ifndef QV_DEVICES_SPU_SHADOW_H
#define QV_DEVICES_SPU_SHADOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SPU_SHADOW_POINTS 1024
#define SPU_SHADOW_REASON_BYTES 160

typedef struct ShadowVerifier {
  float envelope[4]; /* smoothed |canonical L|, |canonical R|, |shadow L|, |shadow R| */
  float canon_points[SPU_SHADOW_POINTS][2];
  float shadow_points[SPU_SHADOW_POINTS][2];
  uint32_t points;     /* points stored in the current window */
  uint32_t decimation; /* frames since the last stored point, 0..63 */
  uint32_t strikes;    /* bad windows while active; a good one takes one back */
  float gain;
  uint8_t calibrated;
  float ratio_history[3];
  uint32_t ratio_count;
  uint8_t active;    /* the shadow mix replaces the console mix */
  uint32_t required; /* good windows needed to become active */
  uint32_t good;     /* consecutive good windows while not active */
  uint64_t degrades;
  char reason[SPU_SHADOW_REASON_BYTES]; /* last deactivation, cleared once reported */
  float last_correlation, last_ratio;
} ShadowVerifier;

typedef struct SpuShadowInfo {
  uint32_t enabled, active;
  uint64_t degrades;
  float last_correlation, last_ratio, gain;
  char reason[SPU_SHADOW_REASON_BYTES];
  uint32_t zero;
} SpuShadowInfo;

/* Sets the programmatic enable (the player's high-quality setting) and makes
 * the decision open again. */
void spu_shadow_set_enabled(int on);
/* The cached decision: PSX_AUDIO_SHADOW when set (on exactly when its first
 * character is 1, Y, y, T, t, O or o), else the programmatic enable. */
int spu_shadow_enabled(void);
/* Re-initialises the verifier and the info record; returns the decision. */
int spu_shadow_reset(void);
/* Called by the mixer after each batch with its final frames (interleaved);
 * replaces them by the shadow mix while the verifier is active. */
void spu_shadow_process(int16_t *frames, int count);
void spu_shadow_get_info(SpuShadowInfo *out);

void shadow_verifier_init(ShadowVerifier *v);
/* Inputs in -1..1. 0: no decision yet; 1: the window just evaluated was
 * good; 2: it was bad. */
int shadow_verifier_judge(ShadowVerifier *v, float canon_l, float canon_r, float shadow_l, float shadow_r);

/* The mixer's per-frame record of the current batch (968 bytes a frame). */
const void *spu_shadow_tap_buffer(void);
uint32_t spu_shadow_tap_count(void);

#ifdef __cplusplus
}
#endif
#endif
