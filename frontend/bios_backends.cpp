/*
 * Gives the frontend plain functions over the core's BIOS registry and module layer, whose symbols
 * are bound weakly and may be absent from the link. The wrappers test a symbol's address before
 * they use it and answer null, false or zero when it is missing, so callers need no link-time
 * knowledge. Registry reads go through count(), which seeds the built-in backend before the
 * entries are looked at.
 */
#include "frontend/bios_backends.h"

#include <cstdio>

// The console core's registry and module layer, bound weakly (see the header).
extern "C" {
__attribute__((weak)) const PsxBiosBackend *psx_bios_bundled(void);
__attribute__((weak)) int psx_bios_has_selectable(void);
__attribute__((weak)) int psx_bios_activate(const PsxBiosBackend *backend);
__attribute__((weak)) extern const PsxBiosBackend *psx_bios_registry[8];
__attribute__((weak)) extern uint32_t psx_bios_registry_count;
__attribute__((weak)) int psx_bios_module_supported(const char *folder);
__attribute__((weak)) const char *psx_bios_module_known_id(uint32_t crc, int size);
__attribute__((weak)) int psx_bios_module_is_cached(const char *bios_file, const char *folder);
__attribute__((weak)) const PsxBiosBackend *psx_bios_module_acquire(const char *bios_file, const char *folder,
                                                                   int may_build, char *error, size_t error_size);
__attribute__((weak)) extern const KnownBiosImageRow psx_known_bios_images[];
}

namespace {
// The address of a weakly bound array, opaque to the optimiser: the compiler
// would otherwise assume an array's address is never null.
template <typename T>
const T *weak_address(const T *p) {
  // The empty asm claims to read and rewrite p, so the compiler forgets where the value came from
  // and has to keep a later null test.
  asm("" : "+r"(p));
  return p;
}
}  // namespace

namespace bios_backends {

bool registry_linked() { return psx_bios_bundled != nullptr; }

const PsxBiosBackend *bundled() { return psx_bios_bundled ? psx_bios_bundled() : nullptr; }

bool has_selectable() { return psx_bios_has_selectable && psx_bios_has_selectable() != 0; }

uint32_t count() {
  // Any registry query seeds the built-in backend first.
  if (psx_bios_bundled) psx_bios_bundled();
  // The counter is a weak variable too: its address is tested first, since reading it while
  // unlinked would dereference null.
  return &psx_bios_registry_count != nullptr ? psx_bios_registry_count : 0;
}

const PsxBiosBackend *at(uint32_t index) {
  // count() comes first so that seeding precedes the read. 8 is the array's declared length and
  // holds even if the counter says more: index 8 gives null with a count of 10.
  if (index >= count() || index >= 8 || weak_address(psx_bios_registry) == nullptr) return nullptr;
  return psx_bios_registry[index];
}

bool activate(const PsxBiosBackend *backend) { return psx_bios_activate && psx_bios_activate(backend) != 0; }

bool module_supported(const char *exe_dir) {
  // A null or empty directory counts as unsupported without asking the core.
  return psx_bios_module_supported && exe_dir && exe_dir[0] && psx_bios_module_supported(exe_dir) != 0;
}

const char *module_known_id(uint32_t crc, uint32_t size) {
  return psx_bios_module_known_id ? psx_bios_module_known_id(crc, static_cast<int>(size)) : nullptr;
}

bool module_is_cached(const char *bios_file, const char *exe_dir) {
  return psx_bios_module_is_cached && psx_bios_module_is_cached(bios_file, exe_dir) != 0;
}

const PsxBiosBackend *module_acquire(const char *bios_file, const char *exe_dir, bool may_build, char *error,
                                     size_t error_size) {
  if (!psx_bios_module_acquire) {
    // The reason goes into the caller's buffer; a null buffer or a zero size is accepted and the
    // text dropped.
    if (error && error_size) std::snprintf(error, error_size, "no overlay toolchain beside the executable (or no compiler)");
    return nullptr;
  }
  return psx_bios_module_acquire(bios_file, exe_dir, may_build ? 1 : 0, error, error_size);
}

// Null when the table is not linked, so callers must test it before walking the rows.
const KnownBiosImageRow *known_images() { return weak_address(psx_known_bios_images); }

}  // namespace bios_backends
