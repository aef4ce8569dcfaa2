/*
 * Supplies a store check that ignores its arguments and answers 0.
 */
#include "input/card_trace.h"

extern "C" int card_data_writes_check(uint32_t, uint32_t, uint32_t) { return 0; }
