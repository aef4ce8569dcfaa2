/* guest/bios/kernel/iso9660.c — files on the mounted disc: directory
 * records read through the one-sector cache, paths resolved from the root.
 *
 * A path is a list of names separated by '\' or '/', compared without case.
 * A name given without a version (";1") matches a record whatever its
 * version; with one, the whole record name must match. Directory records
 * never cross a sector boundary: a zero length byte ends the sector. A
 * directory recorded with size 0 is read as one sector, as drives do. */
#include "kernel.h"

#define ISO_FLAG_DIRECTORY 0x02u

static uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

static int is_separator(char c) { return c == '\\' || c == '/'; }

void iso_dir_open(const IsoEntry *dir, IsoDir *it) {
  it->lba = dir->lba;
  it->size = dir->size ? dir->size : 2048u;
  it->off = 0;
}

int iso_dir_next(IsoDir *it, IsoEntry *e) {
  while (it->off < it->size) {
    uint32_t in_sector = it->off & 2047u;
    const uint8_t *sector = cd_sector(it->lba + (it->off >> 11));
    if (!sector) return -(int)k_errno;
    const uint8_t *r = sector + in_sector;
    uint32_t len = r[0];
    if (len < 34 || in_sector + len > 2048u || 33u + r[32] > len) {
      it->off = (it->off | 2047u) + 1u; /* the rest of the sector is padding */
      continue;
    }
    it->off += len;
    uint32_t name_len = r[32];
    if (name_len == 1 && r[33] <= 1) continue; /* "." and ".." */
    if (name_len > sizeof e->name - 1) name_len = sizeof e->name - 1;
    k_memcpy(e->name, r + 33, name_len);
    e->name[name_len] = 0;
    e->lba = le32(r + 2);
    e->size = le32(r + 10);
    e->flags = r[25];
    return 1;
  }
  return 0;
}

int iso_name_equal(const char *record, const char *want, uint32_t want_len) {
  int versioned = 0;
  for (uint32_t i = 0; i < want_len; i++) versioned |= want[i] == ';';
  uint32_t i = 0;
  for (; i < want_len; i++) {
    if (!record[i] || k_toupper((uint8_t)record[i]) != k_toupper((uint8_t)want[i])) return 0;
  }
  return record[i] == 0 || (!versioned && record[i] == ';');
}

int iso_lookup(const char *path, IsoEntry *out) {
  IsoEntry cur = {cd_root_lba, cd_root_size, ISO_FLAG_DIRECTORY, ""};
  const char *p = path;
  for (;;) {
    while (is_separator(*p)) p++;
    if (!*p) break;
    uint32_t len = 0;
    while (p[len] && !is_separator(p[len])) len++;
    if (!(cur.flags & ISO_FLAG_DIRECTORY)) return -BIOS_ENOENT;
    IsoDir it;
    iso_dir_open(&cur, &it);
    IsoEntry e;
    int r;
    while ((r = iso_dir_next(&it, &e)) > 0)
      if (iso_name_equal(e.name, p, len)) break;
    if (r < 0) return r;
    if (r == 0) return -BIOS_ENOENT;
    cur = e;
    p += len;
  }
  *out = cur;
  return 0;
}
