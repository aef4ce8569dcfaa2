#include "mods/mod_disc_content.h"

#include "disc/iso_interface.h"

extern "C" {

uint32_t mod_runtime_disc_extent_start(void) { return 0; }
uint32_t mod_runtime_disc_sector_count(uint32_t disc_sectors) { return disc_sectors; }
int mod_runtime_read_disc_extent(uint32_t, int, uint8_t *, int) { return 0; }
void mod_runtime_patch_disc_sector(uint32_t, int, uint8_t *, int) {}
int mod_runtime_cdda_track_count(void) { return 0; }
uint32_t mod_runtime_cdda_track_start(int) { return 0; }
int mod_runtime_read_cdda_sector(uint32_t, uint8_t *, int, int *) { return 0; }

void mod_runtime_install_disc_hooks(void) {
  static const IsoModDiscHooks kHooks = {
      mod_runtime_disc_extent_start, mod_runtime_disc_sector_count, mod_runtime_read_disc_extent,
      mod_runtime_patch_disc_sector, mod_runtime_cdda_track_count,  mod_runtime_cdda_track_start,
      mod_runtime_read_cdda_sector};
  iso_set_mod_disc_hooks(&kHooks);
}

}  // extern "C"
