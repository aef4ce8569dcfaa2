// runtime/dma/gpu_linked_list_hooks.h — what the GPU linked-list DMA calls in the
// GPU's widescreen engine: the list tracking that the UI prepass keeps per
// ordering table, and the node and header checks made while a list is sent.
// The node mark of the GPU's command stream is the GPU's own
// (gpu_set_gp0_linked_list_node, gpu/gpu.h).
//
// The GPU defines them (the list tracking and checks in their neutral form,
// gpu/ws/ws_list_neutral.cpp, until the widescreen engine keeps them); programs
// link the GPU beside the core, and the core's tests and benchmarks stand in
// for it.
#ifndef QV_RUNTIME_GPU_LINKED_LIST_HOOKS_H
#define QV_RUNTIME_GPU_LINKED_LIST_HOOKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void gpu_ws_begin_linked_list(void);
void gpu_ws_end_linked_list(void);
void gpu_ws_prepass_linked_list(uint32_t list_addr);
void gpu_ws_validate_linked_list_header(uint32_t node_addr, uint32_t header);
void gpu_ws_validate_linked_list_node(uint32_t node_addr, uint32_t words);
void gpu_ws_restore_linked_list_rank(uint16_t rank);

#ifdef __cplusplus
}
#endif
#endif
