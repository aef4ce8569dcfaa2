// frontend/choice/bios_backends.h — the BIOS backend registry and the BIOS
// module layer of the console core, as the BIOS choice uses them.
//
// The frontend reaches the registry only through these functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_bios_modules.h"
#include "runtime/include/psx_bios_registry.h"

// One known retail image for which a BIOS module can be built.
using KnownBiosImageRow = KnownBiosImage;
constexpr int kKnownBiosImageCount = PSX_KNOWN_BIOS_IMAGE_COUNT;


namespace qv::frontend::bios_backends {

const PsxBiosBackend *bundled();           // the built-in backend, or null
bool has_selectable();                     // a retail backend is registered
uint32_t count();                          // registered backends
const PsxBiosBackend *at(uint32_t index);  // in registration order
bool activate(const PsxBiosBackend *backend);
bool module_supported(const char *exe_dir);
const char *module_known_id(uint32_t crc, uint32_t size);  // display name or null
bool module_is_cached(const char *bios_file, const char *exe_dir);
const PsxBiosBackend *module_acquire(const char *bios_file, const char *exe_dir, bool may_build, char *error,
                                     size_t error_size);
// The known retail images (kKnownBiosImageCount rows).
const KnownBiosImageRow *known_images();

}  // namespace qv::frontend::bios_backends
