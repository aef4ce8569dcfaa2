// runtime/hooks/known_bios_images.cpp — the retail BIOS images a module can be
// built for. An object of its own in qv_runtime_hooks: the BIOS registry,
// the launcher's BIOS list and the netplay BIOS agreement all read it.
#include "runtime/include/psx_bios_registry.h"

extern "C" {
const KnownBiosImage psx_known_bios_images[PSX_KNOWN_BIOS_IMAGE_COUNT] = {
    {"SCPH1001", "SCPH-1001", 0x37157331u, 0x80000u},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu, 0x80000u},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u, 0x80000u},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9u, 0x80000u},
};
}
