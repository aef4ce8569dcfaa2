// gpu/ws/ws_list_neutral.cpp — the widescreen engine's linked-list tracking in
// its neutral form (runtime/dma/gpu_linked_list_hooks.h): no prepass, nothing to
// check. The core's tests and benchmarks that stand in for the GPU build it
// in; the GPU itself has the prepass (ws_prepass.cpp).
#include "runtime/dma/gpu_linked_list_hooks.h"

void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_prepass_linked_list(uint32_t) {}
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}
void gpu_ws_restore_linked_list_rank(uint16_t) {}
