// Fuzz target: the reader of code-capture files, which sit on disk in the
// capture folder and may be edited or damaged. A refusal must say why in
// one sentence; a window read back must hold at least its guard bytes, and
// base64 decoding must not read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dyncode/capture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<qv::dyncode::CaptureWindow> windows;
  std::string why;
  if (!qv::dyncode::read_capture_json(text, windows, why)) {
    if (why.empty() || why.find('\n') != std::string::npos) __builtin_trap();
  } else {
    for (const auto &w : windows)
      if (w.bytes.size() < w.guard_bytes) __builtin_trap();
  }
  std::vector<uint8_t> bytes;
  if (qv::dyncode::base64_decode(text, bytes) && qv::dyncode::base64_encode(bytes.data(), bytes.size()).empty() &&
      !bytes.empty())
    __builtin_trap();
  return 0;
}
