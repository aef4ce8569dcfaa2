/* overlay_codegen_hash.h — the code generation this toolchain writes: the
 * runtime reads shards only from the cache folder named by the same hash,
 * and checks this header at start-up. */
#ifndef OVERLAY_CODEGEN_HASH_H
#define OVERLAY_CODEGEN_HASH_H
#define PSX_OVERLAY_CODEGEN_HASH 0xD99B4244u
#endif
