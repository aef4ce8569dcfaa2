/* The unaligned load merges and stores as a shard library builds them,
 * under names of their own: the shard header from the staged toolchain
 * folder, which brings the runtime's psx_unaligned.h beside it, for
 * unaligned_twins_test.cpp to run against psx_runtime.h's build. Built
 * outside any unity batch: this file and unaligned_twins_runtime.c define
 * the same static names. */
#include "psx_shard_runtime.h"

#define UNALIGNED_TWINS_NAME(op) unaligned_twins_shard_##op
#include "tests/dyncode/unaligned_twins_side.h"
#undef UNALIGNED_TWINS_NAME
