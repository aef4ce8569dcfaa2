// runtime/gpu_linked_list_hooks.cpp — neutral forms of the GPU hooks the
// linked-list DMA calls (see gpu_linked_list_hooks.h). Weak: the GPU's
// definitions win wherever it is linked.
#include "runtime/gpu_linked_list_hooks.h"

#define QV_GPU_LL_HOOK __attribute__((weak))

extern "C" {

QV_GPU_LL_HOOK void gpu_ws_begin_linked_list(void) {}
QV_GPU_LL_HOOK void gpu_ws_end_linked_list(void) {}
QV_GPU_LL_HOOK void gpu_ws_prepass_linked_list(uint32_t) {}
QV_GPU_LL_HOOK void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
QV_GPU_LL_HOOK void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}
QV_GPU_LL_HOOK void gpu_ws_restore_linked_list_rank(uint16_t) {}
QV_GPU_LL_HOOK void gpu_set_gp0_linked_list_node(uint32_t, int) {}

}  // extern "C"
