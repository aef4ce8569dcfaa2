// runtime/bios/bios_registry_internal.h — what tests may do to the registry.
#ifndef QV_RUNTIME_BIOS_REGISTRY_INTERNAL_H
#define QV_RUNTIME_BIOS_REGISTRY_INTERNAL_H

namespace qv::bios {

// Empties the registry and the built-in list, forgets the seeding and the
// active backend.
void bios_registry_reset_for_tests();

}  // namespace qv::bios

#endif
