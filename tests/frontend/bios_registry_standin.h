// A stand-in for the console core's BIOS backend registry and BIOS module
// layer, until the core provides them: the tests set what is registered,
// whether modules can be built, which images are cached and what a build
// gives.
#pragma once

#include <string>
#include <vector>

#include "runtime/include/psx_bios.h"

struct BiosRegistryStandin {
  std::vector<const PsxBiosBackend *> backends;  // registration order
  const PsxBiosBackend *active = nullptr;
  bool modules_supported = false;
  std::vector<std::string> cached_files;   // files whose module is built
  const PsxBiosBackend *acquire_result = nullptr;
  std::string acquire_error;
  int acquire_calls = 0;
};
extern BiosRegistryStandin g_bios_standin;

// Backends with an image of the given CRC-32 and bundled flag.
const PsxBiosBackend *standin_backend(const char *image_id, uint32_t crc, uint32_t size, bool bundled);
void standin_reset();
