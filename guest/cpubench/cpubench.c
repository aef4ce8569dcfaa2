/* guest/cpubench/cpubench.c — a CPU-bound guest program for the
 * translator's benchmark: integer loops, memory copies, calls and returns
 * and a small sort. main returns a checksum of the work. */
#include <stdint.h>

#define N 256

static uint32_t src[N], dst[N];

static uint32_t next_random(uint32_t *state) {
  *state = *state * 1103515245u + 12345u;
  return *state >> 8;
}

static void __attribute__((noinline)) copy_words(uint32_t *d, const uint32_t *s, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i];
}

static void __attribute__((noinline)) copy_bytes(uint8_t *d, const uint8_t *s, int n) {
  while (n--) *d++ = *s++;
}

/* Shell sort: nested loops, compares and stores. */
static void __attribute__((noinline)) sort(uint32_t *a, int n) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i) {
      const uint32_t v = a[i];
      int j = i;
      for (; j >= gap && a[j - gap] > v; j -= gap) a[j] = a[j - gap];
      a[j] = v;
    }
}

static int __attribute__((noinline)) fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static uint32_t __attribute__((noinline)) checksum(const uint32_t *a, int n) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < n; ++i) h = (h ^ a[i]) * 16777619u;
  return h;
}

int main(void) {
  uint32_t state = 1, sum = 0;
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < N; ++i) src[i] = next_random(&state);
    copy_words(dst, src, N);
    copy_bytes((uint8_t *)src, (const uint8_t *)dst, (int)sizeof dst);
    sort(dst, N);
    sum += checksum(dst, N) + checksum(src, N);
    sum += (uint32_t)fib(12);
  }
  return (int)sum;
}
