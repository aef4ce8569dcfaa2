/* mods/mod_netplay.h — a game title's netplay profile: the one constant
 * record a title may register to tell the netplay, savestate and renderer
 * code what it supports, and the queries they make of it. Without a
 * registered profile every query gives its neutral answer.
 *
 * Registration happens during static initialisation; everything else on the
 * emulation thread (the OpenGL renderer reads the texture-bank and session
 * flags on the thread that owns its context). */
#ifndef QV_MODS_MOD_NETPLAY_H
#define QV_MODS_MOD_NETPLAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Aspect mask bits and the aspect codes they allow. */
#define PSX_NETPLAY_ASPECT_4_3 0
#define PSX_NETPLAY_ASPECT_16_9 1
#define PSX_NETPLAY_ASPECT_21_9 2

/* Owned by the title; the registry keeps only its address. A title plugin
 * registers it (psx_mod_register_netplay_profile,
 * mods/netplay/netplay_profile.cpp); none of this program's plugins does. */
typedef struct PSXModNetplayProfile {
  const char *name;     /* non-empty; also the plugin id of the title's simulation plugin */
  const char *version;  /* non-empty, at most 63 characters */
  int32_t rollback_supported;
  int32_t savestates_supported;
  int32_t content_variant;  /* enters only the content identity */
  uint32_t aspect_mask;     /* 0..7: bit 0 allows 4:3, bit 1 16:9, bit 2 21:9; 0 offers no choice */
  const char *renderer_plugin_id;  /* null, or the plugin that draws the title's wide views */
  uint32_t (*state_digest)(void);  /* null, or a digest of the title's state */
  int32_t requires_texture_banks;
  const char *settings_package_id;  /* both null or both non-empty */
  const char *settings_feature_id;
  const char *settings_option_id;     /* both null or both non-empty; needs the renderer */
  const char *settings_option_value;  /* plugin and the settings package */
} PSXModNetplayProfile;

/* 1 stored (or the same record again); 0 for a record that breaks a rule
 * above, or another record once one is registered. Selects the first aspect
 * the mask allows (4:3 when it is 0). */
int psx_mod_register_netplay_profile(const PSXModNetplayProfile *profile);
const PSXModNetplayProfile *psx_mod_netplay_profile(void); /* null: none registered */
const char *psx_mod_netplay_version(const char *fallback);
/* 1 without a profile, else the profile's rollback flag. */
int psx_mod_netplay_rollback_supported(void);
/* 1 unless a profile session is active, then the profile's savestates flag. */
int psx_mod_netplay_savestates_supported(void);
void psx_mod_netplay_set_active(int active); /* stays 0 without a profile */
int psx_mod_netplay_is_active(void);
/* 1 and selected when the profile's mask allows code (0..2); else 0, unchanged. */
int psx_mod_netplay_set_aspect(int code);
int psx_mod_netplay_aspect(void);
/* The state-digest callback while a profile session is active: whether
 * there is one and its value (0 otherwise). */
int psx_mod_netplay_has_state_digest(void);
uint32_t psx_mod_netplay_state_digest(void);
int psx_mod_netplay_requires_texture_banks(void);
/* renderer is a GpuBackendKind; a profile needing texture banks allows only OpenGL (1). */
int psx_mod_netplay_renderer_allowed(int renderer);
/* base without a profile; else FNV-1a of the version (and the aspect when
 * the mask offers a choice) xor base. */
uint32_t psx_mod_netplay_session_id(uint32_t base);
/* "" clears (1); 64 hexadecimal digits are stored in lower case (1) when the
 * profile has a settings package; anything else 0 and no change. */
int psx_mod_netplay_set_options_identity(const char *text);
/* Writes 64 lower-case hex digits and a NUL (out: at least 65 bytes): the
 * normalised content id without a profile, else the SHA-256 identity of
 * the content with the profile and its agreed settings. 0 for a null out
 * or a content id that is neither empty nor 64 hexadecimal digits. */
int psx_mod_netplay_content_identity(const char *content_id, char *out);

#ifdef __cplusplus
}
#endif
#endif
