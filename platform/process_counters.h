// platform/process_counters.h — counters the operating system keeps for this
// process, read for the per-frame diagnostic stamps.
#pragma once
#include <cstdint>

namespace qv::platform {

// Page faults taken so far, minor and major together (the count a frame
// stamp shows). False when the query fails.
bool process_page_faults(uint64_t *out);

// Bytes the process has read so far through any read call, cached or not.
// False when the kernel does not report it.
bool process_io_read_bytes(uint64_t *out);

}  // namespace qv::platform
