/* guest/bios/kernel/cardfs.c — card files ("bu00:", "bu10:") in the
 * console's card layout.
 *
 * A card is 16 blocks of 8 KiB, 64 sectors of 128 bytes each. Block 0 holds
 * the header ("MC"), one directory frame per data block (sectors 1-15),
 * the broken-sector list (16-35) and a copy of the header in its last
 * sector. A frame: +0 state (0xA0 free, 0x51 first block of a file, 0x52
 * middle, 0x53 last, 0xA1-0xA3 the same deleted), +4 file size in bytes
 * (first frame), +8 next block minus one (0xFFFF at the end), +10 the name
 * (at most 20 characters), +127 the XOR of the other bytes. A file is made
 * of whole blocks; reads and writes move whole sectors.
 *
 * The directory is read from the card at every call that needs it, so a
 * card swapped between calls is never mistaken for the one before. A new
 * file's frames are written last-first and a deleted file's first-first,
 * so a card pulled halfway never shows a file with missing blocks. */
#include "kernel.h"

#define FRAME 128u
#define BLOCK_SECTORS 64u
#define BLOCK_BYTES 8192u
#define DIR_FRAMES 15
#define NAME_AT 0x0A
#define NAME_MAX 20
#define STATE_FIRST 0x51u
#define STATE_MIDDLE 0x52u
#define STATE_LAST 0x53u
#define STATE_FREE 0xA0u
#define NO_NEXT 0xFFFFu

static uint8_t s_dir[DIR_FRAMES][FRAME];
static int s_dir_port = -1;
static int s_find_index;

static uint32_t frame_next(const uint8_t *f) { return f[8] | (uint32_t)f[9] << 8; }
static uint32_t frame_size(const uint8_t *f) { return f[4] | f[5] << 8 | f[6] << 16 | (uint32_t)f[7] << 24; }
static int frame_is_free(const uint8_t *f) { return (f[0] & 0xF0u) == STATE_FREE; }

static void seal(uint8_t *f) {
  uint8_t x = 0;
  for (uint32_t i = 0; i < FRAME - 1; i++) x ^= f[i];
  f[FRAME - 1] = x;
}

int bu_load_directory(int port) {
  s_dir_port = -1;
  int r = card_identify(port);
  if (r < 0) return r;
  uint8_t *header = s_dir[0];
  r = card_read(port, 0, header);
  if (r < 0) return r;
  if (header[0] != 'M' || header[1] != 'C') return -BIOS_EFORMAT;
  for (int i = 0; i < DIR_FRAMES; i++) {
    r = card_read(port, 1u + (uint32_t)i, s_dir[i]);
    if (r < 0) return r;
  }
  s_dir_port = port;
  return 0;
}

static int write_frame(int port, int i) {
  seal(s_dir[i]);
  return card_write(port, 1u + (uint32_t)i, s_dir[i]);
}

static int valid_name(const char *name) {
  uint32_t n = k_strlen(name);
  if (n == 0 || n > NAME_MAX) return 0;
  for (uint32_t i = 0; i < n; i++)
    if (name[i] == '*' || name[i] == '?' || name[i] == '\\' || name[i] == '/') return 0;
  return 1;
}

static int find(const char *name) {
  for (int i = 0; i < DIR_FRAMES; i++)
    if (s_dir[i][0] == STATE_FIRST && k_strncmp((const char *)s_dir[i] + NAME_AT, name, NAME_MAX + 1) == 0)
      return i;
  return -1;
}

/* The file's blocks in order (frame indices); -BIOS_EIO for a broken chain. */
static int chain(int first, uint8_t *blocks) {
  int n = 0;
  for (uint32_t i = (uint32_t)first; n < DIR_FRAMES; n++) {
    blocks[n] = (uint8_t)i;
    uint32_t next = frame_next(s_dir[i]);
    if (next == NO_NEXT) return n + 1;
    if (next >= DIR_FRAMES || (s_dir[next][0] != STATE_MIDDLE && s_dir[next][0] != STATE_LAST)) return -BIOS_EIO;
    i = next;
  }
  return -BIOS_EIO;
}

static int create(int port, const char *name, uint32_t blocks) {
  if (blocks == 0) blocks = 1;
  uint8_t free_frames[DIR_FRAMES];
  uint32_t n = 0;
  for (int i = 0; i < DIR_FRAMES && n < blocks; i++)
    if (frame_is_free(s_dir[i])) free_frames[n++] = (uint8_t)i;
  if (blocks > DIR_FRAMES || n < blocks) return -BIOS_ENOSPC;
  for (uint32_t k = blocks; k-- > 0;) {
    uint8_t *f = s_dir[free_frames[k]];
    k_memset(f, 0, FRAME);
    f[0] = (uint8_t)(k == 0 ? STATE_FIRST : k + 1 == blocks ? STATE_LAST : STATE_MIDDLE);
    uint32_t next = k + 1 < blocks ? free_frames[k + 1] : NO_NEXT;
    f[8] = (uint8_t)next;
    f[9] = (uint8_t)(next >> 8);
    if (k == 0) {
      uint32_t size = blocks * BLOCK_BYTES;
      f[4] = (uint8_t)size;
      f[5] = (uint8_t)(size >> 8);
      f[6] = (uint8_t)(size >> 16);
      k_strncpy((char *)f + NAME_AT, name, NAME_MAX);
    }
    int r = write_frame(port, free_frames[k]);
    if (r < 0) return r;
  }
  return free_frames[0];
}

int bu_open(Fcb *f, const char *name, uint32_t mode) {
  if (!valid_name(name)) return -BIOS_EINVAL;
  int r = bu_load_directory(f->port);
  if (r < 0) return r;
  int first = find(name);
  if (mode & BIOS_O_CREAT) {
    if (first >= 0) return -BIOS_EEXIST;
    first = create(f->port, name, mode >> 16);
    if (first < 0) return first;
  } else if (first < 0) {
    return -BIOS_ENOENT;
  }
  r = chain(first, f->blocks);
  if (r < 0) return r;
  f->nblocks = (uint8_t)r;
  f->size = frame_size(s_dir[first]);
  if (f->size > (uint32_t)r * BLOCK_BYTES) f->size = (uint32_t)r * BLOCK_BYTES;
  f->lba = (uint32_t)first + 1u;
  return 0;
}

int bu_transfer(Fcb *f, uint8_t *buf, uint32_t n, int write) {
  int r = 0;
  if ((f->pos | n) & (FRAME - 1)) r = -BIOS_EINVAL;
  for (uint32_t done = 0; r == 0 && done < n; done += FRAME) {
    uint32_t pos = f->pos + done;
    uint32_t block = f->blocks[pos / BLOCK_BYTES] + 1u;
    uint32_t sector = block * BLOCK_SECTORS + (pos % BLOCK_BYTES) / FRAME;
    r = write ? card_write(f->port, sector, buf + done) : card_read(f->port, sector, buf + done);
  }
  if (f->mode & BIOS_O_NOWAIT) card_finish(BIOS_EVCLASS_SWCARD, (uint32_t)f->port << 4, r);
  return r < 0 ? r : (int)n;
}

int bu_find_first(int port) {
  s_find_index = 0;
  return bu_load_directory(port);
}

int bu_find_next(int port, const char *pattern, void *dirent) {
  while (s_dir_port == port && s_find_index < DIR_FRAMES) {
    const uint8_t *f = s_dir[s_find_index++];
    if (f[0] != STATE_FIRST) continue;
    char name[NAME_MAX + 1];
    k_memcpy(name, f + NAME_AT, NAME_MAX);
    name[NAME_MAX] = 0;
    if (!name_glob(pattern, name, 0)) continue;
    fill_direntry(dirent, name, STATE_FIRST, frame_size(f), (uint32_t)s_find_index);
    return 1;
  }
  return 0;
}

int bu_erase(int port, const char *name) {
  if (!valid_name(name)) return -BIOS_EINVAL;
  int r = bu_load_directory(port);
  if (r < 0) return r;
  int first = find(name);
  if (first < 0) return -BIOS_ENOENT;
  uint8_t blocks[DIR_FRAMES];
  int n = chain(first, blocks);
  if (n < 0) n = 1; /* a broken chain: at least the name goes */
  for (int k = 0; k < n; k++) {
    s_dir[blocks[k]][0] = (uint8_t)(STATE_FREE | (s_dir[blocks[k]][0] & 0x0Fu));
    r = write_frame(port, blocks[k]);
    if (r < 0) return r;
  }
  return 0;
}

int bu_rename(int port, const char *from, const char *to) {
  if (!valid_name(from) || !valid_name(to)) return -BIOS_EINVAL;
  int r = bu_load_directory(port);
  if (r < 0) return r;
  int first = find(from);
  if (first < 0) return -BIOS_ENOENT;
  if (find(to) >= 0) return -BIOS_EEXIST;
  k_memset(s_dir[first] + NAME_AT, 0, NAME_MAX + 1);
  k_strncpy((char *)s_dir[first] + NAME_AT, to, NAME_MAX);
  return write_frame(port, first);
}

/* Writes block 0 as a new card has it; the data blocks keep their bytes. */
int bu_format(int port) {
  s_dir_port = -1;
  uint8_t *f = s_dir[0];
  for (uint32_t sector = 0; sector < BLOCK_SECTORS; sector++) {
    k_memset(f, 0, FRAME);
    if (sector == 0 || sector == BLOCK_SECTORS - 1) {
      f[0] = 'M';
      f[1] = 'C';
    } else if (sector <= DIR_FRAMES) {
      f[0] = STATE_FREE;
      f[8] = f[9] = 0xFF;
    } else if (sector <= 35) { /* the broken-sector list, empty */
      f[0] = f[1] = f[2] = f[3] = 0xFF;
      f[8] = f[9] = 0xFF;
    }
    if (sector <= 35 || sector == BLOCK_SECTORS - 1) seal(f);
    int r = card_write(port, sector, f);
    if (r < 0) return r;
  }
  return 0;
}
