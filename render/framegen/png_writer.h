// render/framegen/png_writer.h — the program's own PNG writer: 8-bit RGB,
// one IDAT of stored (uncompressed) deflate blocks, so a capture costs a
// copy and two checksums rather than a compression pass. Screenshots and
// present shots are written with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace qv::framegen::png {

// The PNG file of a w x h image of tightly packed RGB bytes (w x 3 per row).
// Empty for a zero or negative size or missing pixels.
std::vector<uint8_t> png_encode_rgb(const uint8_t *rgb, int w, int h);
// The PNG chunk CRC-32 (reflected polynomial 0xEDB88320).
uint32_t png_crc32(const uint8_t *data, size_t n, uint32_t crc = 0);

}  // namespace qv::framegen::png

// Writes it to path through a temporary sibling and a rename; true only when
// every byte was written and the file moved into place. A failed write
// leaves whatever was at path before.
bool png_write_rgb(const char *path, const uint8_t *rgb, int w, int h);
// Writes the PNG of a width x height image of RGB bytes, rows in memory
// order with the first at the top, to an open file: 1 when every byte was
// written, 0 when memory runs out or a write fails.
extern "C" int png_write_channels(std::FILE *file, const uint8_t *rgb, int width, int height);
