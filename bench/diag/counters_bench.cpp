// Cost of counting on a hot path: one slot add per event.
#include <benchmark/benchmark.h>

#include "diag/counters.h"

static void BM_CounterAddSlot(benchmark::State &state) {
  int slot = psx_counter_slot("bench.events");
  for (auto _ : state) {
    psx_counter_add_slot(slot, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CounterAddSlot);
