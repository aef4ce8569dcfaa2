// mods/mod_disc_content.cpp — hands the mod runtime's disc content
// (mods/runtime/disc_patches.cpp and disc_extents.cpp) to the disc reader.
#include "mods/mod_disc_content.h"

#include "disc/iso_interface.h"

extern "C" void mod_runtime_install_disc_hooks(void) {
  static const IsoModDiscHooks kHooks = {
      mod_runtime_disc_extent_start, mod_runtime_disc_sector_count, mod_runtime_read_disc_extent,
      mod_runtime_patch_disc_sector, mod_runtime_cdda_track_count,  mod_runtime_cdda_track_start,
      mod_runtime_read_cdda_sector};
  iso_set_mod_disc_hooks(&kHooks);
}
