// frontend/host_services_ram.cpp — the guest RAM reader of the cycle-scale
// gate (host_services.h), in an object of its own.
//
// The memory module's RAM is referenced weakly, so start-up code that
// registers the reader links without the console core (then there is no RAM
// and reads answer 0). The cycle-scale gate belongs with the core; until the
// start-up registers a reader the core owns, this stays.
#include "frontend/host_services.h"

extern "C" uint8_t *memory_get_ram_ptr(void) __attribute__((weak));
extern "C" uint32_t memory_get_ram_bytes(void) __attribute__((weak));

extern "C" uint32_t gcs_gate_read_ram(uint32_t address, uint32_t size) {
  if (size == 0 || size > 4 || !memory_get_ram_ptr || !memory_get_ram_bytes) return 0;
  const uint8_t *ram = memory_get_ram_ptr();
  const uint32_t ram_size = memory_get_ram_bytes();
  if (!ram || ram_size == 0) return 0;
  uint32_t value = 0;
  for (uint32_t i = 0; i < size; ++i) value |= uint32_t(ram[(address + i) % ram_size]) << (8 * i);
  return value;
}
