/* state/netplay/netplay_bios_settle.h — how the seats of a match agree on one BIOS:
 * everyone's retail dump when all hold the same one, else OpenBIOS when all
 * have it, else a refusal with a sentence that says why. Also the
 * CRC texts (the known retail images are the BIOS registry's,
 * psx_known_bios_images). Nothing in this program calls these yet;
 * they keep the netplay interface whole. */
#ifndef QV_STATE_NETPLAY_BIOS_SETTLE_H
#define QV_STATE_NETPLAY_BIOS_SETTLE_H

#include <stddef.h>
#include <stdint.h>

#include "runtime/include/psx_bios_registry.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What one seat reports about its BIOS images. */
typedef struct NetplayBiosOffer {
  uint32_t present;
  uint32_t has_openbios;
  uint32_t has_retail; /* a usable retail dump */
  uint32_t older_build;
  uint32_t retail_crc; /* 0: unknown */
  uint32_t keeps_retail;
} NetplayBiosOffer;

#define NETPLAY_BIOS_USE_OPENBIOS 0
#define NETPLAY_BIOS_USE_RETAIL 1
#define NETPLAY_BIOS_REFUSE 2

typedef struct NetplayBiosVerdict {
  int32_t verdict;     /* NETPLAY_BIOS_* */
  uint32_t crc;        /* the agreed retail CRC-32 (verdict 1), else 0 */
  int32_t first_seat;  /* seats named by a refusal; -1 none */
  int32_t second_seat;
} NetplayBiosVerdict;

/* Fills *out (when given) and returns its verdict. No offers or a seat count
 * of 0 or less: OpenBIOS. */
int netplay_bios_settle(NetplayBiosVerdict *out, const NetplayBiosOffer *offers, int seat_count);
/* 0 "openbios", 1 "scph1001", anything else "". */
const char *netplay_bios_token(int kind);
/* "%08x", or an empty text for CRC 0. */
void netplay_bios_format_crc(uint32_t crc, char *buf, size_t size);
/* Exactly eight hexadecimal digits (either case), optionally after blanks
 * or tabs and before blanks, tabs, CR or LF; anything else gives 0. */
uint32_t netplay_bios_parse_crc(const char *text);
/* A known image's display name, else "BIOS %08x". */
void netplay_bios_describe_crc(uint32_t crc, char *buf, size_t size);
/* The refusal sentence of verdict 2; an empty text for any other verdict. */
void netplay_bios_describe_refusal(const NetplayBiosVerdict *verdict, const NetplayBiosOffer *offers,
                                   int seat_count, char *buf, size_t size);

#ifdef __cplusplus
}
#endif
#endif
