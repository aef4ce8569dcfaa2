/* overlay_codegen_hash.h — the code generation this toolchain writes: the
 * runtime reads shards only from the cache folder named by the same hash
 * (SHARD_CODEGEN_HASH, dyncode/formats/shard_manifest.h), and checks this
 * header at start-up. The toolchain stands alone, so the value is a copy;
 * ShardToolchainHeader in tests/dyncode/shard_toolchain_test.cpp holds the
 * two equal. The check reads the number after the first mention of the
 * macro's name, so nothing above the definition spells it (the guard leaves
 * its prefix out). */
#ifndef OVERLAY_CODEGEN_HASH_H
#define OVERLAY_CODEGEN_HASH_H
#define PSX_OVERLAY_CODEGEN_HASH 0xD99B4244u
#endif
