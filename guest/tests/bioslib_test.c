/* guest/tests/bioslib_test.c — the BIOS's A0 library: strings, memory,
 * numbers, sorting, the heap, configuration and the call tables. */
#include "psxbios.h"
#include "testlib.h"

static uint8_t s_heap[8192] __attribute__((aligned(8)));

static int cmp_int(const void *a, const void *b) {
  int x = *(const int *)a, y = *(const int *)b;
  /* Comparing instead of subtracting cannot overflow, even for operands at opposite ends of the
     int range. */
  return (x > y) - (x < y);
}

static void test_strings(void) {
  char buf[32];
  check_u32("strlen", strlen("quorvalen"), 9);
  strcpy(buf, "abc");
  strcat(buf, "def");
  check_u32("strcpy and strcat", (uint32_t)strcmp(buf, "abcdef"), 0);
  strncat(buf, "ghijk", 2);
  check_u32("strncat", (uint32_t)strcmp(buf, "abcdefgh"), 0);
  /* Only the sign is tested, because C does not fix the size of the result. */
  check_true("strcmp orders", strcmp("abc", "abd") < 0 && strcmp("b", "a") > 0);
  check_u32("strncmp stops at n", (uint32_t)strncmp("abcx", "abcy", 3), 0);
  /* buf still holds "abcdefgh", so zeros at 2 and 4 can only come from the padding. */
  strncpy(buf, "xy", 5);
  check_true("strncpy pads with zeros", buf[2] == 0 && buf[4] == 0);
  const char *s = "path/to/file";
  check_u32("strchr", (uint32_t)(strchr(s, '/') - s), 4);
  check_u32("strrchr", (uint32_t)(strrchr(s, '/') - s), 7);
  check_true("strchr misses", strchr(s, 'z') == 0);
  check_u32("strstr", (uint32_t)(strstr(s, "file") - s), 8);
  check_u32("strspn", strspn("aabbc", "ab"), 4);
  check_u32("strcspn", strcspn("abc,def", ",;"), 3);
  check_u32("strpbrk", (uint32_t)(strpbrk(s, "/.") - s), 4);
  /* strtok writes terminators into its input, so it gets a buffer, not a literal. The empty field
     between the two commas is skipped, which makes "c" the third token. */
  strcpy(buf, "a,b,,c");
  char *t1 = strtok(buf, ",");
  char *t2 = strtok(0, ",");
  char *t3 = strtok(0, ",");
  check_true("strtok splits", t1 && t2 && t3 && t1[0] == 'a' && t2[0] == 'b' && t3[0] == 'c');
  check_true("strtok ends", strtok(0, ",") == 0);
  check_true("toupper/tolower", toupper('q') == 'Q' && tolower('Q') == 'q' && toupper('1') == '1');
}

static void test_memory(void) {
  uint8_t a[16], b[16];
  memset(a, 0x5A, sizeof a);
  check_u32("memset", a[15], 0x5A);
  for (int i = 0; i < 16; i++) b[i] = (uint8_t)i;
  memcpy(a, b, 16);
  check_u32("memcpy", (uint32_t)memcmp(a, b, 16), 0);
  /* a holds 0 to 15 here. A plain ascending copy would overwrite its own source and leave 1 in
     a[9] instead of 7. */
  memmove(a + 2, a, 8);
  check_true("memmove overlapping forward", a[2] == 0 && a[9] == 7);
  /* The opposite overlap: a descending copy would leave 6 in a[0] instead of 0. */
  memmove(a, a + 2, 8);
  check_true("memmove overlapping backward", a[0] == 0 && a[7] == 7);
  check_true("memcmp orders", memcmp("\x01", "\x02", 1) < 0);
  check_u32("memchr", (uint32_t)((uint8_t *)memchr(b, 9, 16) - b), 9);
  bzero(a, 4);
  /* a[3] is the telling byte: it was 3 before the call, while a[0] was already 0. */
  check_true("bzero", a[0] == 0 && a[3] == 0);
  /* bcopy takes the source first, the reverse of memcpy. */
  bcopy(b, a, 4);
  check_u32("bcopy and bcmp", (uint32_t)bcmp(a, b, 4), 0);
}

static void test_numbers(void) {
  check_u32("atoi", (uint32_t)atoi("  -1234x"), (uint32_t)-1234);
  check_u32("atol", (uint32_t)atol("+77"), 77);
  char *end = 0;
  /* Base 0 lets the prefix choose: 0x means hexadecimal, a leading 0 octal. end must stop at the
     first character not used. */
  check_u32("strtol hex prefix", (uint32_t)strtol("0x1F!", &end, 0), 0x1F);
  check_u32("strtol end", (uint32_t)(uint8_t)*end, '!');
  check_u32("strtol octal", (uint32_t)strtol("017", 0, 0), 15);
  check_u32("strtoul base 2", (uint32_t)strtoul("1011", 0, 2), 11);
  check_u32("abs", (uint32_t)abs(-5), 5);
  check_u32("labs", (uint32_t)labs(-6), 6);
  srand(1);
  int r1 = rand();
  srand(1);
  check_u32("rand repeats after srand", (uint32_t)rand(), (uint32_t)r1);
  check_true("rand range", r1 >= 0 && r1 <= 0x7FFF);

  int v[6] = {5, -1, 9, 0, 3, 3};
  qsort(v, 6, sizeof v[0], cmp_int);
  check_true("qsort", v[0] == -1 && v[1] == 0 && v[2] == 3 && v[3] == 3 && v[5] == 9);
  /* 9 occurs once, so the exact address can be checked; a search for 3 could rightly return either
     of two elements. */
  int key = 9;
  int *hit = bsearch(&key, v, 6, sizeof v[0], cmp_int);
  check_true("bsearch finds", hit == &v[5]);
  /* 4 falls between 3 and 5, so the search has to fail inside the array, not at its ends. */
  key = 4;
  check_true("bsearch misses", bsearch(&key, v, 6, sizeof v[0], cmp_int) == 0);
}

static void test_heap(void) {
  /* Must come before the first malloc, as it hands the allocator its memory. */
  InitHeap(s_heap, sizeof s_heap);
  uint8_t *a = malloc(100);
  uint8_t *b = malloc(200);
  check_true("malloc inside the heap", a >= s_heap && b + 200 <= s_heap + sizeof s_heap);
  check_true("blocks do not overlap", a + 100 <= b || b + 200 <= a);
  check_u32("malloc aligns to 8", (uint32_t)a & 7, 0);
  memset(a, 0xAA, 100);
  memset(b, 0xBB, 200);
  free(a);
  /* 64 bytes fit in the freed 100, and the check expects that very address, so it pins down where
     the allocator looks first. */
  uint8_t *c = malloc(64);
  check_true("freed space is reused", c == a);
  check_u32("neighbour untouched", b[0], 0xBB);
  uint8_t *z = calloc(10, 10);
  int zero = 1;
  for (int i = 0; i < 100; i++) zero &= z[i] == 0;
  check_true("calloc clears", z && zero);
  /* A distinct value in the last byte of the old block shows that realloc copies all 200 bytes. */
  b[199] = 0x42;
  uint8_t *b2 = realloc(b, 1000);
  check_true("realloc keeps the contents", b2 && b2[0] == 0xBB && b2[199] == 0x42);
  check_true("allocation too large fails", malloc(sizeof s_heap) == 0);
  free(c);
  free(z);
  /* realloc has taken over b, so only b2 is freed. */
  free(b2);
  /* Needs nearly the whole heap in one piece, 8128 of 8192 bytes, so it passes only if the freed
     blocks are merged again. The 64 bytes left out give room for bookkeeping. */
  check_true("everything freed can be allocated again", malloc(sizeof s_heap - 64) != 0);
}

static void test_tables_and_conf(void) {
  void **b0 = GetB0Table();
  void **c0 = GetC0Table();
  check_true("B0 and C0 tables exist", b0 != 0 && c0 != 0);
  /* Table entries are 4-byte addresses indexed by function number, so 0x3F lies at offset 0xFC. */
  uint32_t printf_entry = *(volatile uint32_t *)(BIOS_A0_TABLE + 4 * 0x3F);
  uint32_t flush_entry = *(volatile uint32_t *)(BIOS_A0_TABLE + 4 * 0x44);
  check_true("A0 printf runs in the kernel", printf_entry >= BIOS_KERNEL_RAM_LO && printf_entry < 0x10000);
  /* The mask drops the low 19 bits, so any address in the 512 KB from 0xBFC00000 passes. */
  check_u32("A0 FlushCache runs from the ROM", flush_entry & 0xFFF80000, 0xBFC00000);
  FlushCache();
  /* Getting here is the test; a call that hangs or crashes never reports. */
  check_true("FlushCache returns", 1);
  /* Starting from zero makes the check below fail if GetConf writes nothing. */
  int ev = 0, th = 0;
  uint32_t sp = 0;
  GetConf(&ev, &th, &sp);
  check_true("GetConf reports the tables", ev > 0 && th > 0);
  /* The kernel variable holds bytes and GetConf a count, hence the multiplication. */
  check_u32("TCB array size matches GetConf", *(volatile uint32_t *)BIOS_VAR_TCB_SIZE,
            (uint32_t)th * BIOS_TCB_BYTES);
  check_u32("event array size matches GetConf", *(volatile uint32_t *)BIOS_VAR_EVCB_SIZE,
            (uint32_t)ev * BIOS_EVCB_BYTES);
}

int main(void) {
  test_begin("bioslib");
  test_strings();
  test_memory();
  test_numbers();
  test_heap();
  test_tables_and_conf();
  /* Not checked here, only printed. By the C rules the first fields read [  -42] [ab  ] [BEEF]. */
  printf("printf: [%5d] [%-4x] [%04X] [%s] [%c] [%%] [%u]\n", -42, 0xAB, 0xBEEF, "text", 'q', 7u);
  return test_end();
}
