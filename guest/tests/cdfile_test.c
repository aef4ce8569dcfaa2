/* guest/tests/cdfile_test.c — the disc's files through the BIOS: "cdrom:"
 * paths opened, read in pieces and sought in, the A0 calls CdGetLbn and
 * CdReadSector, and directories listed with firstfile/nextfile.
 *
 * Prints, for the host to compare with the image it wrote:
 *   "cdfile: <path> <size> bytes fnv <FNV-1a of the bytes>"
 *   "cdfile: entry <name> attr <flags> size <bytes> head <lba>"
 * and checks the rest itself. Without a disc in the drive it prints
 * "cdfile: no disc (error N)" and ends with exit(1). */
#include "psxbios.h"
#include "testlib.h"

/* Reads the same files by several routes and compares the results with each other. test_reads
   leaves README.TXT in s_file, and the seek and sector checks use that copy as their reference, so
   it must run before test_sector_calls. CdInit has to succeed before either. list only prints what
   the directory search returns and checks nothing itself. */
#define README "cdrom:\\README.TXT;1"
#define README_BYTES 3000

/* The room beyond README.TXT's 3000 bytes lets a file that reads too long show up as a wrong
   length instead of being cut to the expected one. */
static uint8_t s_file[4096];
static uint8_t s_sectors[2 * 2048];

/* The product wraps modulo 2^32, as the 32-bit hash requires. With n = 0 the result is the
   starting value, 811C9DC5 in hex. */
static uint32_t fnv(const uint8_t *p, uint32_t n) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

static int same(const uint8_t *a, const uint8_t *b, uint32_t n) {
  for (uint32_t i = 0; i < n; i++)
    if (a[i] != b[i]) return 0;
  return 1;
}

/* Reads the whole file in pieces of the given size; its length or -1. */
static int read_whole(const char *path, uint32_t piece, uint8_t *dst, uint32_t cap) {
  int fd = open(path, BIOS_O_RDONLY);
  if (fd < 0) return -1;
  uint32_t total = 0;
  for (;;) {
    /* Never asks for more than the room left in dst. README.TXT in pieces of 1000 takes three full
       reads and a fourth that returns 0; with a cap of 3000 and one piece, the full buffer ends
       the loop without that last read. */
    uint32_t want = piece < cap - total ? piece : cap - total;
    int n = read(fd, dst + total, (int32_t)want);
    if (n < 0) {
      close(fd);
      return -1;
    }
    total += (uint32_t)n;
    if (n == 0 || total == cap) break;
  }
  close(fd);
  return (int)total;
}

static void report(const char *path, int n, const uint8_t *bytes) {
  /* A failed read prints length -1 and checksum 0, and the bytes are not touched. */
  printf("cdfile: %s %d bytes fnv %08X\n", path, n, (unsigned)(n < 0 ? 0 : fnv(bytes, (uint32_t)n)));
}

static void test_reads(void) {
  int n = read_whole(README, 1000, s_file, sizeof s_file);
  report(README, n, s_file);
  check_u32("README.TXT reads whole in pieces of 1000", (uint32_t)n, README_BYTES);

  static uint8_t again[README_BYTES];
  check_u32("in one piece, the same length", (uint32_t)read_whole(README, README_BYTES, again, README_BYTES),
            README_BYTES);
  check_true("and the same bytes", same(again, s_file, README_BYTES));

  static uint8_t c_dat[16];
  n = read_whole("cdrom:\\A\\B\\C.DAT;1", 16, c_dat, sizeof c_dat);
  report("cdrom:\\A\\B\\C.DAT;1", n, c_dat);
  static uint8_t lower[16];
  check_u32("a path in lower case, '/' and no version finds the same file",
            (uint32_t)read_whole("cdrom:/a/b/c.dat", 16, lower, sizeof lower), (uint32_t)n);
  /* If both reads failed, their lengths would agree at -1; n > 0 makes that case fail here. */
  check_true("with the same bytes", n > 0 && same(lower, c_dat, (uint32_t)n));

  int fd = open(README, BIOS_O_RDONLY);
  /* Sectors hold 2048 bytes, so these 16 bytes are the last 8 of the first sector and the first 8
     of the second. */
  check_u32("lseek to 2040", (uint32_t)lseek(fd, 2040, BIOS_SEEK_SET), 2040);
  uint8_t across[16];
  check_u32("16 bytes across the sector boundary", (uint32_t)read(fd, across, 16), 16);
  check_true("are the file's bytes 2040 to 2055", same(across, s_file + 2040, 16));
  /* This lands on byte 2992, which leaves 8 bytes for a request of 16. The read after it starts at
     the end of the file and gives 0, not an error. */
  check_u32("lseek from the end", (uint32_t)lseek(fd, -8, BIOS_SEEK_END), README_BYTES - 8);
  check_u32("reading past the end gives the rest", (uint32_t)read(fd, across, 16), 8);
  check_u32("then nothing", (uint32_t)read(fd, across, 16), 0);
  check_u32("a negative position is refused", (uint32_t)lseek(fd, -1, BIOS_SEEK_SET), 0xFFFFFFFFu);
  check_u32("close returns the descriptor", (uint32_t)close(fd), (uint32_t)fd);
  check_u32("a closed descriptor reads nothing", (uint32_t)read(fd, across, 16), 0xFFFFFFFFu);
  check_u32("error: bad descriptor", (uint32_t)GetLastError(), BIOS_EBADF);

  check_u32("a missing file is not opened", (uint32_t)open("cdrom:\\NOFILE.BIN;1", BIOS_O_RDONLY), 0xFFFFFFFFu);
  check_u32("error: no such file", (uint32_t)GetLastError(), BIOS_ENOENT);
  check_u32("an unknown device is refused", (uint32_t)open("floppy:\\README.TXT;1", BIOS_O_RDONLY), 0xFFFFFFFFu);
  check_u32("error: no such device", (uint32_t)GetLastError(), BIOS_ENODEV);
  check_u32("the disc cannot be written", (uint32_t)open(README, BIOS_O_RDWR), 0xFFFFFFFFu);

  /* HUGE.BIN claims far more bytes than the disc holds. */
  fd = open("cdrom:\\HUGE.BIN;1", BIOS_O_RDONLY);
  check_true("HUGE.BIN opens", fd >= 0);
  check_u32("its first sector reads", (uint32_t)read(fd, s_sectors, 2048), 2048);
  /* Byte 409600 still lies within the size the directory claims, so the failure comes from the
     drive as BIOS_EIO and not as an end of file. */
  lseek(fd, 200 * 2048, BIOS_SEEK_SET);
  check_u32("a sector beyond the disc's end does not", (uint32_t)read(fd, s_sectors, 2048), 0xFFFFFFFFu);
  check_u32("error: the disc cannot be read there", (uint32_t)GetLastError(), BIOS_EIO);
  close(fd);
}

static void test_sector_calls(void) {
  /* Takes the path without the "cdrom:" prefix that open needs. */
  int lba = CdGetLbn("\\README.TXT;1");
  printf("cdfile: README.TXT at lba %d\n", lba);
  check_u32("CdReadSector reads two sectors", (uint32_t)CdReadSector(2, (uint32_t)lba, s_sectors), 2);
  /* Two sectors give 4096 bytes, but only the first 3000 belong to the file, so the comparison
     stops there. */
  check_true("which hold the file", same(s_sectors, s_file, README_BYTES));
  check_u32("CdGetLbn of a missing file", (uint32_t)CdGetLbn("\\MISSING.TXT;1"), 0xFFFFFFFFu);
  int stat = CdGetStatus();
  /* Bit 0x02 is the motor and 0x10 the open lid: 0x02 passes, 0x12 does not. The sign test comes
     first because a failure value of -1 has every bit set. */
  check_true("CdGetStatus: the motor runs, the lid is closed", stat >= 0 && (stat & 0x12) == 0x02);
}

static void list(const char *pattern) {
  BiosDirEntry d;
  int count = 0;
  /* One entry, d, serves the whole search, so each name must be printed before nextfile moves on. */
  for (BiosDirEntry *e = firstfile(pattern, &d); e; e = nextfile(e), count++)
    printf("cdfile: entry %s attr %d size %d head %d\n", e->name, (int)e->attr, (int)e->size, (int)e->head);
  printf("cdfile: %s lists %d\n", pattern, count);
}

int main(void) {
  test_begin("cdfile");
  /* Nothing below can work without a readable disc, so the program stops here before any check has
     run. */
  if (!CdInit()) {
    printf("cdfile: no disc (error %d)\n", GetLastError());
    return 1;
  }
  test_reads();
  test_sector_calls();
  list("cdrom:\\*");
  list("cdrom:\\MOVIE\\*.STR");
  list("cdrom:\\A\\B\\?.DAT;1");
  BiosDirEntry d;
  check_true("no match: firstfile gives null", firstfile("cdrom:\\*.XYZ", &d) == 0);
  check_true("a missing folder: null", firstfile("cdrom:\\NOPE\\*", &d) == 0);
  return test_end();
}
