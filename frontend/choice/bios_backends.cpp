/*
 * Thin wrappers that turn the console core's C registry and module calls into bool, reference-free
 * pointers and checked indexes for the BIOS choice. They keep no state of their own.
 */
#include "frontend/choice/bios_backends.h"

namespace qv::frontend::bios_backends {

const PsxBiosBackend *bundled() { return psx_bios_bundled(); }

bool has_selectable() { return psx_bios_has_selectable() != 0; }

uint32_t count() {
  // Any registry query seeds the built-in backend first.
  psx_bios_bundled();
  return psx_bios_registry_count;
}

const PsxBiosBackend *at(uint32_t index) {
  // Both bounds matter: count() also seeds the registry, and the cap is the limit of the array
  // behind it.
  if (index >= count() || index >= PSX_BIOS_REGISTRY_CAP) return nullptr;
  return psx_bios_registry[index];
}

bool activate(const PsxBiosBackend *backend) { return psx_bios_activate(backend) != 0; }

bool module_supported(const char *exe_dir) {
  // A null or empty folder answers false without reaching the module layer.
  return exe_dir && exe_dir[0] && psx_bios_module_supported(exe_dir) != 0;
}

const char *module_known_id(uint32_t crc, uint32_t size) {
  return psx_bios_module_known_id(crc, static_cast<int>(size));
}

bool module_is_cached(const char *bios_file, const char *exe_dir) {
  return psx_bios_module_is_cached(bios_file, exe_dir) != 0;
}

const PsxBiosBackend *module_acquire(const char *bios_file, const char *exe_dir, bool may_build, char *error,
                                     size_t error_size) {
  return psx_bios_module_acquire(bios_file, exe_dir, may_build ? 1 : 0, error, error_size);
}

const KnownBiosImageRow *known_images() { return psx_known_bios_images; }

}  // namespace qv::frontend::bios_backends
