/* disc/crc32.h — CRC-32 (the zlib/ZIP checksum).
 *
 * Reflected polynomial 0xEDB88320. crc32_update carries a running value and
 * applies no inversion: start it with 0xFFFFFFFF and invert the final value,
 * which is exactly what crc32_compute does in one call. Safe from any thread.
 * Compiles as C11 and as C++. */
#ifndef QV_DISC_CRC32_H
#define QV_DISC_CRC32_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The running CRC advanced over length bytes; length 0 returns crc unchanged
 * (data may then be NULL). */
uint32_t crc32_update(uint32_t crc, const void *data, size_t length);

/* ~crc32_update(0xFFFFFFFF, data, length); an empty input gives 0. */
uint32_t crc32_compute(const void *data, size_t length);

#ifdef __cplusplus
}
#endif
#endif
