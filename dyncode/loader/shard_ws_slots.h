/* dyncode/loader/shard_ws_slots.h — the widescreen engine's slots of the shard
 * callback table (12-15, 34, 36-41, 44, 47-49).
 *
 * The loader fills the table on the start-up worker, which may run before
 * the GPU has published the engine's hooks (gpu_init, on the emulation
 * thread). Shard code and BIOS modules read a slot each time they call
 * through it, so the slots are filled again on the emulation thread before
 * native code runs while they are still empty. */
#ifndef QV_DYNCODE_SHARD_WS_SLOTS_H
#define QV_DYNCODE_SHARD_WS_SLOTS_H

namespace qv::dyncode::loader {

/* Writes the engine's hooks into their slots of table (null while the GPU
 * has published none). */
void fill_ws_slots(void **table);
/* Before native code runs (emulation thread): the slots of the loader's
 * table filled when they are empty and the hooks exist. One load and a
 * branch once they are filled. */
void refresh_ws_slots(void);

}  // namespace qv::dyncode::loader

#endif
