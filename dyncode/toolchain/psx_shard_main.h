/* psx_shard_main.h — the exports of a shard library: included once, before
 * the translated functions, by the one translation unit the shard compiler
 * builds a library from. PSX_SHARD_PAIR_ID names the library's pair (the
 * "P" line of its manifest).
 *
 * The loader reads overlay_abi_tag and overlay_pair_tag from the file before
 * it maps the library; nothing here runs when the library is loaded. */
#ifndef PSX_SHARD_MAIN_H
#define PSX_SHARD_MAIN_H

#include "psx_shard_runtime.h"

#ifndef PSX_SHARD_PAIR_ID
#error "PSX_SHARD_PAIR_ID names the library's pair"
#endif

#define PSX_SHARD_EXPORT __attribute__((visibility("default")))

PSX_SHARD_EXPORT const uint32_t overlay_abi_tag = 0x20022u;
PSX_SHARD_EXPORT const uint64_t overlay_pair_tag = PSX_SHARD_PAIR_ID;

PSX_SHARD_EXPORT uint32_t overlay_abi(void) { return overlay_abi_tag; }
PSX_SHARD_EXPORT uint64_t overlay_pair_id(void) { return overlay_pair_tag; }
PSX_SHARD_EXPORT int overlay_init(void **callbacks) {
  psx_shard_cb = callbacks;
  return 1;
}
/* The cycles the library's code counted and has not charged yet. */
PSX_SHARD_EXPORT void overlay_flush_cycles(void) { psx_shard_flush(); }

#endif
