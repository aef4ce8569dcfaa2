// What the recording GPU stand-in (gpu_standin.cpp) saw of the linked-list
// hooks: list tracking, prepass, header and node checks, rank restores.
#ifndef QV_TESTS_RUNTIME_GPU_STANDIN_H
#define QV_TESTS_RUNTIME_GPU_STANDIN_H

#include <cstdint>
#include <vector>

struct GpuListCalls {
  int begins = 0;
  int ends = 0;
  std::vector<uint32_t> prepass;                      // list addresses
  std::vector<std::pair<uint32_t, uint32_t>> headers; // node address, header word
  std::vector<std::pair<uint32_t, uint32_t>> nodes;   // node address, words
  std::vector<std::pair<uint32_t, int>> node_marks;   // node address, empty
  std::vector<uint16_t> rank_restores;
};
extern GpuListCalls g_gpu_list_calls;

#endif
