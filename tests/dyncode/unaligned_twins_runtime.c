/* The unaligned load merges and stores as translated code builds them
 * (through psx_runtime.h), under names of their own, for
 * unaligned_twins_test.cpp (see unaligned_twins_shard.c). */
#include "runtime/include/psx_runtime.h"

#define UNALIGNED_TWINS_NAME(op) unaligned_twins_runtime_##op
#include "tests/dyncode/unaligned_twins_side.h"
#undef UNALIGNED_TWINS_NAME
