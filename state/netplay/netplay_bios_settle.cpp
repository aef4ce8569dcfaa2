// state/netplay/netplay_bios_settle.cpp — see netplay_bios_settle.h.
#include "state/netplay/netplay_bios_settle.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Cuts a text that does not fit and ends it with a null; a null buffer or size 0 writes nothing.
void set_text(char *buf, size_t size, const char *text) {
  if (buf && size) std::snprintf(buf, size, "%s", text);
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

extern "C" {

int netplay_bios_settle(NetplayBiosVerdict *out, const NetplayBiosOffer *offers, int seat_count) {
  // This starting value is also the answer when the retail images differ but OpenBIOS is
  // available, so those paths below assign nothing.
  NetplayBiosVerdict v{NETPLAY_BIOS_USE_OPENBIOS, 0, -1, -1};
  if (offers && seat_count > 0) {
    bool all_openbios = true, any_older = false, current_keeps_retail = false;
    bool agree = true;
    int first_retail = -1, first = -1, second = -1;
    uint32_t agreed_crc = 0;
    for (int i = 0; i < seat_count; ++i) {
      const NetplayBiosOffer &o = offers[i];
      const bool present = o.present != 0;
      if (present) {
        all_openbios = all_openbios && o.has_openbios;
        any_older = any_older || o.older_build;
        // Only a seat on a current build that both holds a retail dump and keeps it counts here; a
        // single one is enough to hold the match on retail at the end.
        if (!o.older_build && o.keeps_retail && o.has_retail) current_keeps_retail = true;
      }
      // The scan goes on after the first break, so the flags above cover
      // every seat.
      if (!present || !o.has_retail || !o.retail_crc) {
        // Only the first break is recorded, because agree is still true just once. Here one seat
        // is at fault, so second stays -1 and the refusal uses its general sentence.
        if (agree) first = i, second = -1;
        agree = false;
      } else if (first_retail < 0) {
        first_retail = i;
        agreed_crc = o.retail_crc;
      } else if (o.retail_crc != agreed_crc) {
        // Two differing dumps name the seat that set the CRC and the one that broke it: with CRCs
        // A, A, B the pair is 0 and 2.
        if (agree) first = first_retail, second = i;
        agree = false;
      }
    }
    if (agree) {
      // Agreement alone is not enough: when all have OpenBIOS, some seat runs an older build and
      // no current seat keeps retail, the OpenBIOS default stands.
      if (!(all_openbios && any_older && !current_keeps_retail)) v = {NETPLAY_BIOS_USE_RETAIL, agreed_crc, -1, -1};
    } else if (!all_openbios) {
      v = {NETPLAY_BIOS_REFUSE, 0, first, second};
    }
  }
  if (out) *out = v;
  return v.verdict;
}

const char *netplay_bios_token(int kind) {
  switch (kind) {
    case 0: return "openbios";
    case 1: return "scph1001";
    default: return "";
  }
}

void netplay_bios_format_crc(uint32_t crc, char *buf, size_t size) {
  if (!buf || !size) return;
  if (crc)
    std::snprintf(buf, size, "%08x", crc);
  else
    buf[0] = '\0';
}

uint32_t netplay_bios_parse_crc(const char *text) {
  if (!text) return 0;
  while (blank(*text)) ++text;
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = text[i];
    // The terminating null is no hexadecimal digit, so a short text returns here before anything
    // past its end is read. The cast matters because isxdigit is undefined for negative char
    // values.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
    // Setting bit 0x20 folds capitals to lower case: 'B' becomes 'b' and gives 11.
    v = v << 4 | uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  for (const char *p = text + 8; *p; ++p)
    if (!blank(*p) && *p != '\r' && *p != '\n') return 0;
  return v;
}

void netplay_bios_describe_crc(uint32_t crc, char *buf, size_t size) {
  if (!buf || !size) return;
  for (const KnownBiosImage &im : psx_known_bios_images) {
    if (im.crc32 == crc) {
      set_text(buf, size, im.display_name);
      return;
    }
  }
  std::snprintf(buf, size, "BIOS %08x", crc);
}

void netplay_bios_describe_refusal(const NetplayBiosVerdict *verdict, const NetplayBiosOffer *offers,
                                   int seat_count, char *buf, size_t size) {
  if (!buf || !size) return;
  buf[0] = '\0';
  if (!verdict || verdict->verdict != NETPLAY_BIOS_REFUSE) return;
  const int a = verdict->first_seat, b = verdict->second_seat;
  // Names both images only when two valid seats were recorded; a second seat of -1 falls through
  // to the general sentence.
  if (offers && a >= 0 && a < seat_count && b >= 0 && b < seat_count) {
    char first[32], second[32];
    netplay_bios_describe_crc(offers[a].retail_crc, first, sizeof first);
    netplay_bios_describe_crc(offers[b].retail_crc, second, sizeof second);
    std::snprintf(buf, size,
                  "Players use different BIOS images (%s and %s), and not everyone has OpenBIOS. Use the same BIOS "
                  "dump.",
                  first, second);
    return;
  }
  set_text(buf, size,
           "A player has no usable BIOS dump for this game (or an older build), and not everyone has OpenBIOS.");
}

}  // extern "C"
