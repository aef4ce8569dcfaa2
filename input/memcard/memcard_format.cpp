// input/memcard/memcard_format.cpp — the console's card layout: a freshly formatted
// image, and the summary of a card file that the launcher shows.
//
// 16 blocks of 8,192 bytes; block 0 is the directory, in 128-byte frames
// whose last byte is the XOR of the other 127.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "input/memcard/memcard.h"
#include "platform/fs.h"

namespace {

constexpr uint32_t kFrameBytes = 128;
constexpr uint32_t kBlockBytes = 8192;
constexpr uint32_t kBlocks = 16;
constexpr uint32_t kFreeEntry = 0xA0;      // directory entry state: free
constexpr uint32_t kUsedEntryHigh = 0x50;  // high nibble of an entry in use

uint8_t *frame(uint8_t *image, uint32_t n) { return image + n * kFrameBytes; }

}  // namespace

extern "C" {

void memcard_format(uint8_t image[131072]) {
  std::memset(image, 0, kBlockBytes);
  std::memset(image + kBlockBytes, 0xFF, (kBlocks - 1) * kBlockBytes);
  uint8_t *header = frame(image, 0);
  header[0] = 'M';
  header[1] = 'C';
  header[127] = 'M' ^ 'C';
  for (uint32_t n = 1; n <= 15; ++n) {  // directory entries, all free
    uint8_t *f = frame(image, n);
    f[0] = kFreeEntry;
    f[8] = f[9] = 0xFF;  // no next block
    f[127] = kFreeEntry;
  }
  for (uint32_t n = 16; n <= 35; ++n) {  // broken-sector list, empty
    uint8_t *f = frame(image, n);
    std::memset(f, 0xFF, 4);
    f[8] = f[9] = 0xFF;
  }
  std::memcpy(frame(image, 63), header, kFrameBytes);
}

int memcard_summary_path(const char *path, MemcardSummary *out) {
  if (!out) return -1;
  std::memset(out, 0, sizeof *out);
  out->block_count = 15;
  if (!path || !path[0]) return 0;
  FILE *f = qv::platform::open_regular_file(path);
  if (!f) return 0;
  out->file_exists = 1;
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[MEMCARD_IMAGE_BYTES]);
  if (!image) {
    std::fclose(f);
    return 0;
  }
  const size_t n = std::fread(image.get(), 1, MEMCARD_IMAGE_BYTES, f);
  std::fclose(f);
  if (n == MEMCARD_IMAGE_BYTES && image[0] == 'M' && image[1] == 'C') {
    out->formatted = 1;
    for (uint32_t b = 1; b <= 15; ++b) {
      if ((frame(image.get(), b)[0] & 0xF0) != kUsedEntryHigh) continue;
      out->used[b - 1] = 1;
      ++out->used_blocks;
    }
  }
  out->file_size = static_cast<int64_t>(n);
  struct stat st;
  if (::stat(path, &st) == 0) {
    out->mtime = static_cast<int64_t>(st.st_mtime);
    out->file_size = static_cast<int64_t>(st.st_size);
  }
  return 0;
}

}  // extern "C"
