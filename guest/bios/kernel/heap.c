/* guest/bios/kernel/heap.c — the program heap (InitHeap, malloc, free, ...)
 * and the kernel's own small heap (alloc_kernel_memory).
 *
 * A heap is a run of blocks, each led by a 8-byte header {size of the whole
 * block with bit 0 = in use, reserved}; sizes are multiples of 8. Allocation
 * takes the first free block that fits and splits it; freeing merges the block
 * with the free blocks that follow it, and a later walk merges from the
 * front, so fragments never stay apart for long. */
#include "kernel.h"

#define HEAP_ALIGN 8u
#define HEAP_HDR 8u
#define USED 1u

typedef struct Block {
  uint32_t size; /* whole block, header included; bit 0 = in use */
  uint32_t reserved;
} Block;

static Heap s_user_heap;
static Heap s_kernel_heap;
static uint8_t s_kernel_heap_area[4096] __attribute__((aligned(8)));

static Block *block_at(uint8_t *p) { return (Block *)p; }

void heap_init(Heap *h, void *base, size_t size) {
  uintptr_t start = ((uintptr_t)base + HEAP_ALIGN - 1) & ~(uintptr_t)(HEAP_ALIGN - 1);
  uintptr_t end = ((uintptr_t)base + size) & ~(uintptr_t)(HEAP_ALIGN - 1);
  if (!base || end <= start + HEAP_HDR) {
    h->base = 0;
    h->size = 0;
    return;
  }
  h->base = (uint8_t *)start;
  h->size = (uint32_t)(end - start);
  Block *b = block_at(h->base);
  b->size = h->size;
  b->reserved = 0;
}

/* Merge every free block with the free blocks directly after it. */
static void coalesce(Heap *h) {
  uint8_t *end = h->base + h->size;
  for (uint8_t *p = h->base; p < end;) {
    Block *b = block_at(p);
    if (!(b->size & USED)) {
      while (p + b->size < end) {
        Block *next = block_at(p + b->size);
        if (next->size & USED) break;
        b->size += next->size;
      }
    }
    p += b->size & ~USED;
  }
}

void *heap_alloc(Heap *h, size_t n) {
  if (!h->base || n == 0 || n > h->size) return 0;
  uint32_t need = ((uint32_t)n + HEAP_HDR + HEAP_ALIGN - 1) & ~(HEAP_ALIGN - 1);
  for (int pass = 0; pass < 2; pass++) {
    uint8_t *end = h->base + h->size;
    for (uint8_t *p = h->base; p < end;) {
      Block *b = block_at(p);
      uint32_t size = b->size & ~USED;
      if (size == 0) return 0; /* damaged heap: refuse rather than loop */
      if (!(b->size & USED) && size >= need) {
        if (size - need >= HEAP_HDR + HEAP_ALIGN) {
          Block *rest = block_at(p + need);
          rest->size = size - need;
          rest->reserved = 0;
          size = need;
        }
        b->size = size | USED;
        return p + HEAP_HDR;
      }
      p += size;
    }
    coalesce(h);
  }
  return 0;
}

static Block *owning_block(Heap *h, void *ptr) {
  uint8_t *p = ptr;
  if (!h->base || !p || p < h->base + HEAP_HDR || p >= h->base + h->size) return 0;
  Block *b = block_at(p - HEAP_HDR);
  if (!(b->size & USED)) return 0;
  return b;
}

void heap_free(Heap *h, void *ptr) {
  Block *b = owning_block(h, ptr);
  if (!b) return;
  b->size &= ~USED;
  uint8_t *end = h->base + h->size;
  uint8_t *p = (uint8_t *)b;
  while (p + b->size < end) {
    Block *next = block_at(p + b->size);
    if (next->size & USED) break;
    b->size += next->size;
  }
}

void *heap_realloc(Heap *h, void *ptr, size_t n) {
  if (!ptr) return heap_alloc(h, n);
  if (n == 0) {
    heap_free(h, ptr);
    return 0;
  }
  Block *b = owning_block(h, ptr);
  if (!b) return 0;
  uint32_t have = (b->size & ~USED) - HEAP_HDR;
  if (have >= n) return ptr;
  void *q = heap_alloc(h, n);
  if (!q) return 0;
  k_memcpy(q, ptr, have);
  heap_free(h, ptr);
  return q;
}

void k_InitHeap(void *base, size_t size) { heap_init(&s_user_heap, base, size); }
void *k_malloc(size_t n) { return heap_alloc(&s_user_heap, n); }
void k_free(void *p) { heap_free(&s_user_heap, p); }
void *k_realloc(void *p, size_t n) { return heap_realloc(&s_user_heap, p, n); }

void *k_calloc(size_t n, size_t size) {
  if (size && n > 0xFFFFFFFFu / size) return 0;
  void *p = heap_alloc(&s_user_heap, n * size);
  if (p) k_memset(p, 0, n * size);
  return p;
}

void k_SysInitMemory(void *base, size_t size) { heap_init(&s_kernel_heap, base, size); }

void *k_alloc_kernel_memory(size_t n) {
  if (!s_kernel_heap.base) heap_init(&s_kernel_heap, s_kernel_heap_area, sizeof s_kernel_heap_area);
  return heap_alloc(&s_kernel_heap, n);
}

void k_free_kernel_memory(void *p) { heap_free(&s_kernel_heap, p); }
