// textures/image/png_rgba.h — the texture dumps' PNG encoder: 8-bit RGBA,
// filter None on every row, one IDAT holding a zlib stream of stored
// (uncompressed) deflate blocks of at most 65,535 bytes. Dumps are written
// on a worker thread, so the cost that matters is a copy and two checksums,
// not the file size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// The whole file of a width x height image of RGBA bytes, rows top to
// bottom with no gap; empty for a zero size, missing pixels or no memory.
std::vector<uint8_t> png_encode_rgba(const uint8_t *rgba, uint32_t width, uint32_t height);

// Writes it to an open stream: true when every byte was written and the
// stream reports no error.
bool png_write_rgba(std::FILE *file, const uint8_t *rgba, uint32_t width, uint32_t height);
