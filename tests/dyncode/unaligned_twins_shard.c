/* The unaligned load merges and stores of the shard header, under names of
 * their own: psx_shard_runtime.h stands alone (a shard library sees nothing
 * of the runtime), so unaligned_twins_test.cpp holds its copies equal to
 * psx_runtime.h's by running both on the same inputs. Built outside any
 * unity batch: this file and unaligned_twins_runtime.c define the same
 * static names. */
#include "dyncode/toolchain/psx_shard_runtime.h"

#define UNALIGNED_TWINS_NAME(op) unaligned_twins_shard_##op
#include "tests/dyncode/unaligned_twins_side.h"
#undef UNALIGNED_TWINS_NAME
