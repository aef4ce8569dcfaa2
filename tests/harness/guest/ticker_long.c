/* tests/harness/guest/ticker_long.c — the ticker for 1,200 frames: long
 * enough for a rollback self-check window, the first of which opens at
 * frame boundary 900. */
#define TICKER_FRAMES 1200
#include "ticker.c"
