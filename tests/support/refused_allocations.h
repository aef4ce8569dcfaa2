// tests/support/refused_allocations.h — running out of memory on purpose.
//
// A test program that links refused_allocations.cpp gets its own global
// operator new. It behaves as the standard one until a RefusedAllocations
// lives on the calling thread; then it throws std::bad_alloc at the n-th
// allocation of that thread (counted from 1), and when memory is to look
// exhausted, at every allocation after that one too. Other threads (the test
// framework's included) are never refused.
#pragma once

#include <cstdint>

namespace qv::test {

class RefusedAllocations {
 public:
  RefusedAllocations(uint64_t nth, bool exhausted);
  ~RefusedAllocations();
  RefusedAllocations(const RefusedAllocations &) = delete;
  RefusedAllocations &operator=(const RefusedAllocations &) = delete;
  // Whether any allocation was refused so far; false means the code under
  // test allocated fewer than n times.
  bool refused() const;
};

}  // namespace qv::test
