/*
 * Computes SHA-256 digests of byte streams, memory buffers and whole files. Init seeds the
 * context, update compresses full 64-byte blocks as they arrive and keeps the remainder in the
 * context, and final pads that remainder and writes the digest big-endian. The one-shot and file
 * functions run the same sequence on a context of their own, so init must come first and final
 * last.
 */
#include "disc/sha256.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/fs.h"

namespace {
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr size_t kFileChunkBytes = 1u << 20;

inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds one 64-byte block into h. The words are assembled byte by byte as big-endian, so the block
// needs no alignment and the host's byte order does not matter; all sums wrap modulo 2^32.
void compress(uint32_t h[8], const uint8_t *block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(block[i * 4]) << 24 | uint32_t(block[i * 4 + 1]) << 16 |
           uint32_t(block[i * 4 + 2]) << 8 | uint32_t(block[i * 4 + 3]);
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d;
  h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches fclose.
struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
}  // namespace

extern "C" void psx_sha256_init(PsxSha256Ctx *ctx) {
  static const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(ctx->state, kInit, sizeof kInit);
  ctx->total = 0;
  ctx->pending = 0;
}

extern "C" void psx_sha256_update(PsxSha256Ctx *ctx, const void *data, size_t length) {
  if (length == 0) return;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  ctx->total += length;
  // A partly filled block is topped up first, to keep the bytes in order. With 60 pending and 10
  // arriving, take is 4, the block is compressed, and the other 6 become the new pending part.
  if (ctx->pending > 0) {
    size_t take = 64 - size_t(ctx->pending);
    if (take > length) take = length;
    std::memcpy(ctx->block + ctx->pending, p, take);
    ctx->pending += take;
    p += take;
    length -= take;
    if (ctx->pending < 64) return;
    compress(ctx->state, ctx->block);
    ctx->pending = 0;
  }
  // Whole blocks are hashed straight from the caller's memory; only the last 0 to 63 bytes are
  // copied.
  while (length >= 64) {
    compress(ctx->state, p);
    p += 64;
    length -= 64;
  }
  if (length > 0) {
    std::memcpy(ctx->block, p, length);
    ctx->pending = length;
  }
}

extern "C" void psx_sha256_final(PsxSha256Ctx *ctx, uint8_t out[32]) {
  uint8_t tail[128] = {};
  size_t n = size_t(ctx->pending);
  std::memcpy(tail, ctx->block, n);
  tail[n] = 0x80;
  // The pending bytes, the 0x80 marker and the 8-byte length must fit: 55 + 1 + 8 = 64 fills one
  // block exactly, while 56 pending bytes need a second.
  size_t padded = n <= 55 ? 64 : 128;
  // The message length goes in as bits, big-endian, with its lowest byte last. total counts only
  // message bytes, so the padding never enters it.
  uint64_t bits = ctx->total * 8;
  for (int i = 0; i < 8; ++i) tail[padded - 1 - i] = uint8_t(bits >> (8 * i));
  compress(ctx->state, tail);
  if (padded == 128) compress(ctx->state, tail + 64);
  for (int i = 0; i < 8; ++i) {
    out[i * 4] = uint8_t(ctx->state[i] >> 24);
    out[i * 4 + 1] = uint8_t(ctx->state[i] >> 16);
    out[i * 4 + 2] = uint8_t(ctx->state[i] >> 8);
    out[i * 4 + 3] = uint8_t(ctx->state[i]);
  }
}

extern "C" void psx_sha256_compute(const void *data, size_t length, uint8_t out[32]) {
  PsxSha256Ctx ctx;
  psx_sha256_init(&ctx);
  psx_sha256_update(&ctx, data, length);
  psx_sha256_final(&ctx, out);
}

PsxFileHashResult psx_sha256_file(const std::filesystem::path &path, uint8_t out[32]) {
  try {
    // From outside: only a regular file, opened without waiting.
    std::unique_ptr<std::FILE, FileCloser> f(qv::platform::open_regular_file(path.string().c_str()));
    if (!f) return PSX_FILE_HASH_OPEN_FAILED;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kFileChunkBytes]);
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    for (;;) {
      size_t got = std::fread(buf.get(), 1, kFileChunkBytes, f.get());
      if (got > 0) psx_sha256_update(&ctx, buf.get(), got);
      // A short read means end of file or an error, told apart below. A file of exactly 1 MiB
      // takes a second read that returns 0.
      if (got < kFileChunkBytes) break;
    }
    if (std::ferror(f.get()) || !std::feof(f.get())) return PSX_FILE_HASH_READ_FAILED;
    psx_sha256_final(&ctx, out);
    return PSX_FILE_HASH_OK;
  } catch (...) {
    // Anything thrown above, such as a failed allocation of the read buffer, is reported as a
    // failed read.
    return PSX_FILE_HASH_READ_FAILED;
  }
}

std::string psx_sha256_hex(const uint8_t digest[32]) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(64, '0');
  for (int i = 0; i < 32; ++i) {
    // High nibble first: the byte 0xA5 becomes "a5".
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 0xF];
  }
  return out;
}
