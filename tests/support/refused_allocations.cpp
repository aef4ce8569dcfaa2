// tests/support/refused_allocations.cpp — the replacement operator new
// behind RefusedAllocations. It allocates with malloc, so the matching
// operator delete frees with free.
#include "tests/support/refused_allocations.h"

#include <cstdlib>
#include <new>

namespace {

struct Refusal {
  bool armed = false, exhausted = false, refused = false;
  uint64_t nth = 0, seen = 0;
};
// Constant-initialised, so touching it inside operator new allocates nothing.
thread_local Refusal t_refusal;

}  // namespace

namespace qv::test {

RefusedAllocations::RefusedAllocations(uint64_t nth, bool exhausted) {
  t_refusal = Refusal{true, exhausted, false, nth, 0};
}

RefusedAllocations::~RefusedAllocations() { t_refusal.armed = false; }

bool RefusedAllocations::refused() const { return t_refusal.refused; }

}  // namespace qv::test

void *operator new(std::size_t n) {
  Refusal &r = t_refusal;
  if (r.armed) {
    ++r.seen;
    if (r.seen == r.nth || (r.exhausted && r.seen > r.nth)) {
      r.refused = true;
      throw std::bad_alloc();
    }
  }
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
