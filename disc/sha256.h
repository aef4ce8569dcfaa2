/* disc/sha256.h — SHA-256 (FIPS 180-4), the digest behind every content
 * fingerprint.
 *
 * The context belongs to its caller (usually on the stack); any split of the
 * input into update calls gives the same digest. The plain functions compile
 * as C11 and as C++; the file digest is C++ only. */
#ifndef QV_DISC_SHA256_H
#define QV_DISC_SHA256_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PsxSha256Ctx {
  uint32_t state[8];  /* working hash H0..H7 */
  uint64_t total;     /* bytes absorbed so far */
  uint8_t block[64];  /* pending part of an incomplete block */
  uint64_t pending;   /* bytes held in block, 0..63 between calls */
} PsxSha256Ctx;

void psx_sha256_init(PsxSha256Ctx *ctx);
void psx_sha256_update(PsxSha256Ctx *ctx, const void *data, size_t length);
/* Writes the 32-byte digest; the context is spent afterwards. */
void psx_sha256_final(PsxSha256Ctx *ctx, uint8_t out[32]);
void psx_sha256_compute(const void *data, size_t length, uint8_t out[32]);

/* Results of psx_sha256_file. */
typedef enum PsxFileHashResult {
  PSX_FILE_HASH_OK = 0,          /* the digest was written */
  PSX_FILE_HASH_OPEN_FAILED = 1, /* the file could not be opened */
  PSX_FILE_HASH_READ_FAILED = 2  /* opened, but not read to its end */
} PsxFileHashResult;

#ifdef __cplusplus
}

#include <filesystem>
#include <string>

/* The 64 lowercase hex digits of a digest. */
std::string psx_sha256_hex(const uint8_t digest[32]);

/* SHA-256 of a file's whole contents, streamed in 1 MiB pieces. out is
 * written only with PSX_FILE_HASH_OK. Never throws. (This host has no
 * system SHA-256 service; our own implementation is the only path.) */
PsxFileHashResult psx_sha256_file(const std::filesystem::path &path, uint8_t out[32]);
#endif

#endif
