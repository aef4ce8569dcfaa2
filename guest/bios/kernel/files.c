/* guest/bios/kernel/files.c — the file functions of the A0 and B0 tables:
 * descriptors, device names, the disc's files ("cdrom:"), and the
 * directory search (firstfile/nextfile); card files ("bu00:", "bu10:") are
 * cardfs.c's.
 *
 * Descriptors 0 and 1 are the TTY (reading it gives nothing, writing prints);
 * the others name a file control block. ioctl is the device's: the TTY
 * takes the console commands and has no input waiting, a card file can be
 * made non-blocking or have its card formatted, and the disc takes none. Reads of a disc file may start and
 * end anywhere; the card's work in whole 128-byte sectors. Every failure
 * sets the error number GetLastError returns (and the descriptor's own,
 * GetLastFileError). */
#include "kernel.h"

int32_t k_errno;

static Fcb s_fcb[BIOS_FD_COUNT];

/* The search of firstfile/nextfile. */
static struct {
  int dev, port;
  IsoDir dir;
  char pattern[24];
} s_find;

static int fail(int error) {
  k_errno = error;
  return -1;
}

static int lower(int c) { return k_tolower(c); }

/* "cdrom:" (or "cdrom0:") and "bu00:"/"bu10:", without case. */
static int parse_device(const char *name, int *dev, int *port, const char **rest) {
  if (!name) return -BIOS_EINVAL;
  uint32_t n = 0;
  while (name[n] && name[n] != ':') n++;
  if (name[n] != ':') return -BIOS_ENODEV;
  *rest = name + n + 1;
  static const char kCd[] = "cdrom0";
  if (n == 5 || n == 6) {
    uint32_t i = 0;
    while (i < n && lower((uint8_t)name[i]) == kCd[i]) i++;
    if (i == n) {
      *dev = FILE_DEV_CD;
      *port = 0;
      return 0;
    }
  }
  if (n == 4 && lower((uint8_t)name[0]) == 'b' && lower((uint8_t)name[1]) == 'u' &&
      (name[2] == '0' || name[2] == '1') && name[3] == '0') {
    *dev = FILE_DEV_CARD;
    *port = name[2] - '0';
    return 0;
  }
  return -BIOS_ENODEV;
}

static Fcb *fcb_of(int fd) {
  if (fd < 2 || fd >= BIOS_FD_COUNT || !s_fcb[fd].used) return 0;
  return &s_fcb[fd];
}

/* ---- The disc's files ---- */

static int cd_open(Fcb *f, const char *path, uint32_t mode) {
  if (mode & (BIOS_O_WRONLY | BIOS_O_CREAT)) return -BIOS_EINVAL;
  int r = cd_mount();
  if (r < 0) return r;
  IsoEntry e;
  r = iso_lookup(path, &e);
  if (r < 0) return r;
  if (e.flags & 0x02) return -BIOS_ENOENT; /* a directory */
  f->lba = e.lba;
  f->size = e.size;
  return 0;
}

/* Partial sectors go through the sector cache; whole ones straight to the
 * destination. */
static int cd_read_file(Fcb *f, uint8_t *dst, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    uint32_t pos = f->pos + done, in = pos & 2047u, lba = f->lba + (pos >> 11);
    if (in == 0 && n - done >= 2048u) {
      uint32_t count = (n - done) >> 11;
      int r = cd_read_sectors(lba, count, dst + done);
      if (r < 0) return r;
      done += count << 11;
      continue;
    }
    const uint8_t *sector = cd_sector(lba);
    if (!sector) return -(int)k_errno;
    uint32_t take = 2048u - in;
    if (take > n - done) take = n - done;
    k_memcpy(dst + done, sector + in, take);
    done += take;
  }
  return (int)done;
}

/* ---- Descriptors ---- */

int k_open(const char *name, uint32_t mode) {
  int dev, port;
  const char *rest;
  int r = parse_device(name, &dev, &port, &rest);
  if (r < 0) return fail(-r);
  int fd = 2;
  while (fd < BIOS_FD_COUNT && s_fcb[fd].used) fd++;
  if (fd == BIOS_FD_COUNT) return fail(BIOS_EMFILE);
  Fcb *f = &s_fcb[fd];
  k_memset(f, 0, sizeof *f);
  f->dev = (uint8_t)dev;
  f->port = (uint8_t)port;
  f->mode = mode;
  r = dev == FILE_DEV_CD ? cd_open(f, rest, mode) : bu_open(f, rest, mode);
  if (r < 0) return fail(-r);
  f->used = 1;
  return fd;
}

int k_close(int fd) {
  Fcb *f = fcb_of(fd);
  if (!f) return fail(BIOS_EBADF);
  f->used = 0;
  return fd;
}

int k_lseek(int fd, int32_t offset, int whence) {
  Fcb *f = fcb_of(fd);
  if (!f) return fail(BIOS_EBADF);
  int64_t base = whence == BIOS_SEEK_SET ? 0 : whence == BIOS_SEEK_CUR ? (int64_t)f->pos
                 : whence == BIOS_SEEK_END ? (int64_t)f->size : -1;
  int64_t pos = base + offset;
  if (base < 0 || pos < 0 || pos > 0x7FFFFFFF) {
    f->error = BIOS_EINVAL;
    return fail(BIOS_EINVAL);
  }
  f->pos = (uint32_t)pos;
  return (int)f->pos;
}

int k_read(int fd, void *dst, int32_t n) {
  if (fd == 0) return 0; /* no TTY input */
  Fcb *f = fcb_of(fd);
  if (!f || !(f->mode & BIOS_O_RDONLY)) return fail(BIOS_EBADF);
  if (n < 0 || !dst) {
    f->error = BIOS_EINVAL;
    return fail(BIOS_EINVAL);
  }
  uint32_t left = f->pos < f->size ? f->size - f->pos : 0;
  uint32_t want = (uint32_t)n < left ? (uint32_t)n : left;
  int r = f->dev == FILE_DEV_CD ? cd_read_file(f, dst, want) : bu_transfer(f, dst, want, 0);
  if (r < 0) {
    f->error = -r;
    return fail(-r);
  }
  f->pos += (uint32_t)r;
  return r;
}

int k_write(int fd, const void *src, int32_t n) {
  if (fd == 0 || fd == 1) {
    const uint8_t *p = src;
    for (int32_t i = 0; i < n; i++) bios_tty_putc(p[i]);
    return n < 0 ? 0 : n;
  }
  Fcb *f = fcb_of(fd);
  if (!f || f->dev != FILE_DEV_CARD || !(f->mode & BIOS_O_WRONLY)) return fail(BIOS_EBADF);
  if (n < 0 || !src) {
    f->error = BIOS_EINVAL;
    return fail(BIOS_EINVAL);
  }
  uint32_t left = f->pos < f->size ? f->size - f->pos : 0;
  uint32_t want = (uint32_t)n < left ? (uint32_t)n : left;
  int r = bu_transfer(f, (void *)src, want, 1);
  if (r < 0) {
    f->error = -r;
    return fail(-r);
  }
  f->pos += (uint32_t)r;
  return r;
}

/* A0:05/B0:37: 1 when the device carried the command out (FIOCSCAN: when a
 * character waits), else 0 with the error number: EBADF for no open
 * descriptor, EINVAL for a command the device does not take. The TTY has no
 * input, so it never blocks and nothing ever waits; its line settings
 * (raw, flush, reopen, speed) have nothing to change. Card transfers always
 * complete before they return; FIOCNBLOCK chooses whether the card event
 * also tells their end, as O_NOWAIT does at open. */
int k_ioctl(int fd, int cmd, int arg) {
  if (fd == 0 || fd == 1) {
    switch (cmd) {
      case BIOS_FIOCSCAN:
        return 0;
      case BIOS_FIOCNBLOCK:
      case BIOS_TIOCRAW:
      case BIOS_TIOCFLUSH:
      case BIOS_TIOCREOPEN:
      case BIOS_TIOCBAUD:
        return 1;
      default:
        k_errno = BIOS_EINVAL;
        return 0;
    }
  }
  Fcb *f = fcb_of(fd);
  if (!f) {
    k_errno = BIOS_EBADF;
    return 0;
  }
  int r = -BIOS_EINVAL;
  if (f->dev == FILE_DEV_CARD && cmd == BIOS_FIOCNBLOCK) {
    f->mode = arg ? f->mode | BIOS_O_NOWAIT : f->mode & ~(uint32_t)BIOS_O_NOWAIT;
    r = 0;
  } else if (f->dev == FILE_DEV_CARD && cmd == BIOS_DIOFORMAT) {
    r = bu_format(f->port);
  }
  if (r < 0) {
    f->error = -r;
    k_errno = -r;
    return 0;
  }
  return 1;
}

/* A0:08/B0:3A getc and A0:09/B0:3B putc. */
int k_getc(int fd) {
  uint8_t c;
  return k_read(fd, &c, 1) == 1 ? c : -1;
}

int k_putc(int c, int fd) {
  uint8_t b = (uint8_t)c;
  return k_write(fd, &b, 1) == 1 ? b : -1;
}

int k_GetLastError(void) { return k_errno; }

int k_GetLastFileError(int fd) {
  if (fd < 2 || fd >= BIOS_FD_COUNT) return BIOS_EBADF;
  return s_fcb[fd].error;
}

/* ---- Directory search ---- */

/* '?' matches one character, '*' any run; nocase for the disc's names. */
int name_glob(const char *pat, const char *s, int nocase) {
  const char *star = 0, *resume = 0;
  while (*s) {
    int c = (uint8_t)*s, p = (uint8_t)*pat;
    if (nocase) {
      c = k_toupper(c);
      p = k_toupper(p);
    }
    if (p == '*') {
      star = ++pat;
      resume = s;
      continue;
    }
    if (p && (p == '?' || p == c)) {
      pat++;
      s++;
      continue;
    }
    if (!star) return 0;
    pat = star;
    s = ++resume;
  }
  while (*pat == '*') pat++;
  return *pat == 0;
}

void fill_direntry(uint8_t *d, const char *name, uint32_t attr, uint32_t size, uint32_t head) {
  k_memset(d, 0, BIOS_DIRENTRY_BYTES);
  for (int i = 0; i < 19 && name[i]; i++) d[BIOS_DIRENTRY_NAME + i] = (uint8_t)name[i];
  *(uint32_t *)(d + BIOS_DIRENTRY_ATTR) = attr;
  *(uint32_t *)(d + BIOS_DIRENTRY_SIZE) = size;
  *(uint32_t *)(d + BIOS_DIRENTRY_HEAD) = head;
}

static int cd_next(uint8_t *d) {
  int versioned = k_strchr(s_find.pattern, ';') != 0;
  IsoEntry e;
  int r;
  while ((r = iso_dir_next(&s_find.dir, &e)) > 0) {
    char plain[sizeof e.name];
    k_strcpy(plain, e.name);
    char *semi = k_strchr(plain, ';');
    if (semi && !versioned) *semi = 0;
    if (!name_glob(s_find.pattern, plain, 1)) continue;
    fill_direntry(d, e.name, e.flags, e.size, e.lba);
    return 1;
  }
  if (r < 0) k_errno = -r;
  return 0;
}

/* B0:42: the first entry matching the pattern ("cdrom:\\DIR\\*.DAT",
 * "bu00:BASLUS*"), or null. */
void *k_firstfile(const char *name, void *dirent) {
  int dev, port;
  const char *rest;
  int r = parse_device(name, &dev, &port, &rest);
  if (r == 0 && !dirent) r = -BIOS_EINVAL;
  if (r < 0) {
    k_errno = -r;
    return 0;
  }
  /* The pattern is the last name of the path. */
  const char *last = rest;
  for (const char *p = rest; *p; p++)
    if (*p == '\\' || *p == '/') last = p + 1;
  if (k_strlen(last) >= sizeof s_find.pattern) {
    k_errno = BIOS_EINVAL;
    return 0;
  }
  k_strcpy(s_find.pattern, *last ? last : "*");
  s_find.dev = dev;
  s_find.port = port;
  if (dev == FILE_DEV_CARD) {
    r = bu_find_first(port);
    if (r < 0) {
      k_errno = -r;
      s_find.dev = -1;
      return 0;
    }
    return bu_find_next(port, s_find.pattern, dirent) ? dirent : 0;
  }
  r = cd_mount();
  IsoEntry dir;
  if (r == 0) {
    char path[128];
    uint32_t len = (uint32_t)(last - rest);
    if (len >= sizeof path) {
      r = -BIOS_EINVAL;
    } else {
      k_memcpy(path, rest, len);
      path[len] = 0;
      r = iso_lookup(path, &dir);
      if (r == 0 && !(dir.flags & 0x02)) r = -BIOS_ENOENT;
    }
  }
  if (r < 0) {
    k_errno = -r;
    s_find.dev = -1;
    return 0;
  }
  iso_dir_open(&dir, &s_find.dir);
  return cd_next(dirent) ? dirent : 0;
}

/* B0:43: the next entry of the search, or null. */
void *k_nextfile(void *dirent) {
  if (!dirent) return 0;
  if (s_find.dev == FILE_DEV_CD) return cd_next(dirent) ? dirent : 0;
  if (s_find.dev == FILE_DEV_CARD) return bu_find_next(s_find.port, s_find.pattern, dirent) ? dirent : 0;
  return 0;
}

/* ---- Card-only operations (the disc cannot be written) ---- */

static int card_path(const char *name, int *port, const char **rest) {
  int dev;
  int r = parse_device(name, &dev, port, rest);
  if (r == 0 && dev != FILE_DEV_CARD) r = -BIOS_EINVAL;
  if (r < 0) k_errno = -r;
  return r == 0;
}

/* B0:45: 1 when the file was deleted, else 0. */
int k_erase(const char *name) {
  int port;
  const char *rest;
  if (!card_path(name, &port, &rest)) return 0;
  int r = bu_erase(port, rest);
  if (r < 0) k_errno = -r;
  return r == 0;
}

/* B0:44: both names on the same card; 1 or 0. */
int k_rename(const char *from, const char *to) {
  int port, port2;
  const char *a, *b;
  if (!card_path(from, &port, &a) || !card_path(to, &port2, &b)) return 0;
  if (port != port2) {
    k_errno = BIOS_EINVAL;
    return 0;
  }
  int r = bu_rename(port, a, b);
  if (r < 0) k_errno = -r;
  return r == 0;
}

/* B0:41: 1 when the card was formatted, else 0. */
int k_format(const char *name) {
  int port;
  const char *rest;
  if (!card_path(name, &port, &rest)) return 0;
  int r = bu_format(port);
  if (r < 0) k_errno = -r;
  return r == 0;
}
