/* runtime/include/psx_data_shards.h — data shards: one recorded call of a
 * guest function (what it read, what it wrote, its registers and cycles at
 * return), replayed when a later call meets the same inputs. While
 * g_ds_recording is set the bus sends its notes through the table run-time
 * loaded code registers (psx_dyncode_hooks.h; the notes and the rest are
 * dyncode/datashards/data_shards.h, with the entry and return hooks translated code
 * would call); nothing enables replay in this product. */
#ifndef PSX_DATA_SHARDS_H
#define PSX_DATA_SHARDS_H

/* g_ds_recording is declared with the bus globals in psx_runtime.h. */
#include "psx_runtime.h"
#endif
