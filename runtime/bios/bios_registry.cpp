// runtime/bios/bios_registry.cpp — the BIOS backend registry and the active
// backend.
#include <cstring>

#include "runtime/bios/bios_registry_internal.h"
#include "runtime/exceptions/interrupts_links.h"
#include "runtime/include/psx_bios_registry.h"

extern "C" {
const PsxBiosBackend *psx_bios_registry[PSX_BIOS_REGISTRY_CAP] = {};
uint32_t psx_bios_registry_count = 0;
/* The backends compiled into the program: the translated OpenBIOS
 * (OpenBIOS_psx_bios_backend), when the program links it. Each enters
 * through psx_bios_register_builtin from its own start-up initialiser
 * (psx_dispatch_layout.h); seeding puts them first in the registry. */
static const PsxBiosBackend *psx_bios_builtin_registry[PSX_BIOS_REGISTRY_CAP] = {};
static uint32_t psx_bios_builtin_registry_count = 0;
}

namespace {

int s_registry_seeded = 0;

void append(const PsxBiosBackend *b) {
  if (psx_bios_registry_count < PSX_BIOS_REGISTRY_CAP) psx_bios_registry[psx_bios_registry_count++] = b;
}

void seed() {
  if (s_registry_seeded) return;
  s_registry_seeded = 1;
  for (uint32_t i = 0; i < psx_bios_builtin_registry_count; ++i)
    if (psx_bios_builtin_registry[i]) append(psx_bios_builtin_registry[i]);
}

__attribute__((constructor)) void psx_bios_registry_ctor() { seed(); }

}  // namespace

// Empties the registry and the built-in list, forgets the seeding and the
// active backend (tests).
void qv::bios::bios_registry_reset_for_tests() {
  std::memset(psx_bios_registry, 0, sizeof psx_bios_registry);
  psx_bios_registry_count = 0;
  std::memset(psx_bios_builtin_registry, 0, sizeof psx_bios_builtin_registry);
  psx_bios_builtin_registry_count = 0;
  s_registry_seeded = 0;
  psx_bios_active = nullptr;
}

extern "C" {

int psx_bios_register(const PsxBiosBackend *backend) {
  seed();
  if (!backend || !backend->image) return 0;
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i)
    if (psx_bios_registry[i] == backend) return 1;
  if (psx_bios_registry_count >= PSX_BIOS_REGISTRY_CAP) return 0;
  append(backend);
  return 1;
}

int psx_bios_register_builtin(const PsxBiosBackend *backend) {
  if (!backend || !backend->image) return 0;
  for (uint32_t i = 0; i < psx_bios_builtin_registry_count; ++i)
    if (psx_bios_builtin_registry[i] == backend) return 1;
  if (psx_bios_builtin_registry_count >= PSX_BIOS_REGISTRY_CAP) return 0;
  psx_bios_builtin_registry[psx_bios_builtin_registry_count++] = backend;
  // Seeding may have run first (start-up initialisers run in no set order):
  // then the backend joins at once. Nothing else registers before main, so a
  // built-in backend still comes first.
  if (s_registry_seeded) psx_bios_register(backend);
  return 1;
}

const PsxBiosBackend *psx_bios_find(const char *image_id) {
  seed();
  if (!image_id) return nullptr;
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
    const PsxBiosImage *im = psx_bios_registry[i]->image;
    if (im->image_id && std::strcmp(im->image_id, image_id) == 0) return psx_bios_registry[i];
  }
  return nullptr;
}

const PsxBiosBackend *psx_bios_bundled(void) {
  seed();
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i)
    if (psx_bios_registry[i]->image->bundled) return psx_bios_registry[i];
  return nullptr;
}

int psx_bios_has_selectable(void) {
  seed();
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i)
    if (!psx_bios_registry[i]->image->bundled) return 1;
  return 0;
}

int psx_bios_activate(const PsxBiosBackend *backend) {
  seed();
  if (!backend || !backend->image) return 0;
  psx_bios_active = backend;
  psx_bios_image = *backend->image;
  psx_bios_kernel_bodies = backend->kernel_bodies;
  psx_bios_kernel_body_count = backend->kernel_body_count;
  psx_bios_kernel_patch_ranges = backend->patch_ranges;
  psx_bios_kernel_patch_range_count = backend->patch_range_count;
  psx_bios_hle_configure(0, 0);
  return 1;
}

uint32_t psx_bios_registry_seeded_count(void) {
  seed();
  return psx_bios_registry_count;
}

}  // extern "C"
