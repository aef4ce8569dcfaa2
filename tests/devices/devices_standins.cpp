// tests/devices/devices_standins.cpp — the guest clock the devices read, which
// the execution core owns in the program.
#include <cstdint>

extern "C" {
uint64_t psx_cycle_count = 0;
}
