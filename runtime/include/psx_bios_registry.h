/* runtime/include/psx_bios_registry.h — the BIOS backends the system can run
 * and the one that runs.
 *
 * A backend (PsxBiosBackend, psx_bios.h) is a translated BIOS: its image
 * descriptor, its two dispatch operations and the kernel tables the memory
 * layer verifies. The built-in backends (the translated OpenBIOS, when the
 * program links it) are registered before main runs; BIOS module libraries
 * built for known retail images register theirs at run time. At most 8 are
 * registered, in registration order, and never removed. Exactly one is
 * active: psx_dispatch and psx_dispatch_call (psx_dispatch.h) go through it.
 *
 * Every operation first seeds the registry with the built-in backends when
 * that has not happened yet, so the built-in OpenBIOS is always entry 0.
 * Main thread only. Compiles as C11 and C++. */
#ifndef PSX_BIOS_REGISTRY_H
#define PSX_BIOS_REGISTRY_H

#include <stdint.h>

#include "psx_bios.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_BIOS_REGISTRY_CAP 8u
#define PSX_KNOWN_BIOS_IMAGE_COUNT 4u

/* Registered backends in registration order; psx_bios_registry_count used. */
extern const PsxBiosBackend *psx_bios_registry[PSX_BIOS_REGISTRY_CAP];
extern uint32_t psx_bios_registry_count;

/* A retail image for which a BIOS module can be built. */
typedef struct KnownBiosImage {
  const char *model_id;     /* "SCPH1001" */
  const char *display_name; /* "SCPH-1001" */
  uint32_t crc32;
  uint32_t size;
} KnownBiosImage;
extern const KnownBiosImage psx_known_bios_images[PSX_KNOWN_BIOS_IMAGE_COUNT];

/* 1 registered (or already registered: same pointer); 0 for a null backend,
 * one without image, or a full registry. */
int psx_bios_register(const PsxBiosBackend *backend);
/* The first registered backend whose image_id equals the text exactly (case
 * counts); null for a null text or no match. */
const PsxBiosBackend *psx_bios_find(const char *image_id);
/* The first registered backend whose image is bundled (the built-in BIOS);
 * null when none. */
const PsxBiosBackend *psx_bios_bundled(void);
/* 1 when a registered backend is not bundled (a retail module is available). */
int psx_bios_has_selectable(void);
/* Makes backend the active one: copies its image descriptor and kernel
 * tables and resets the kernel-call emulation plan. 0 (nothing changed) for
 * a null backend or one without image. */
int psx_bios_activate(const PsxBiosBackend *backend);
/* Seeds and returns the count. */
uint32_t psx_bios_registry_seeded_count(void);

#ifdef __cplusplus
}
#endif
#endif
