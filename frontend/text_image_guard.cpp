#include "frontend/text_image_guard.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/include/psx_code_tracking.h"
#include "diag/log.h"

namespace {
constexpr long kExeHeaderBytes = 2048;

// The text of a local PS-X EXE, or null (a file of the header alone has none).
uint8_t *read_local_text(const char *path, uint32_t *length) {
  if (!path || !path[0]) return nullptr;
  FILE *f = std::fopen(path, "rb");
  if (!f) return nullptr;
  uint8_t *text = nullptr;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > kExeHeaderBytes && std::fseek(f, kExeHeaderBytes, SEEK_SET) == 0) {
      const size_t n = static_cast<size_t>(size - kExeHeaderBytes);
      text = static_cast<uint8_t *>(std::malloc(n));
      if (text && std::fread(text, 1, n, f) == n) {
        *length = static_cast<uint32_t>(n);
      } else {
        std::free(text);
        text = nullptr;
      }
    }
  }
  std::fclose(f);
  return text;
}
}  // namespace

void arm_text_image_guard(const char *exe_path, uint32_t load_address, const char *) {
  uint32_t length = 0;
  if (uint8_t *text = read_local_text(exe_path, &length)) {
    // The memory layer keeps the buffer for the rest of the process.
    dirty_ram_register_text_image(load_address & 0x1FFFFFFFu, text, length);
    psx_log_out("quorvalen: text image guard armed (0x%08X..0x%08X, local EXE)\n", load_address,
                load_address + length);
    return;
  }
  // The disc's boot executable is read once the disc reader exists.
  psx_log_out(
      "quorvalen: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) — native text dispatch will be "
      "conservative\n");
}
