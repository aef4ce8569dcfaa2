// Fuzz target: the boot-serial scan of disc identity over arbitrary bytes
// (it runs over up to 16 MiB of whatever an image holds), and the region
// of what it finds.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "disc/disc_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string serial = QuorvalenV4::scan_boot_serial(data, size);
  if (!serial.empty()) {
    // Always ABCD-12345.
    if (serial.size() != 10 || serial[4] != '-') __builtin_trap();
    for (size_t i = 0; i < 4; ++i)
      if (!std::isupper(static_cast<unsigned char>(serial[i]))) __builtin_trap();
    for (size_t i = 5; i < 10; ++i)
      if (!std::isdigit(static_cast<unsigned char>(serial[i]))) __builtin_trap();
  }
  const std::string region = QuorvalenV4::region_from_serial(serial);
  if (!region.empty() && region != "NTSC-U" && region != "PAL" && region != "NTSC-J") __builtin_trap();
  return 0;
}
