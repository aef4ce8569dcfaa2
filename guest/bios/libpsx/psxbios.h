/* guest/bios/libpsx/psxbios.h — BIOS calls for guest programs.
 *
 * Every function here is a three-instruction veneer into the BIOS call
 * vectors (A0, B0, C0 with the function number in t1), or a SYSCALL. The
 * numbers are the console's. Link libpsx (bios_calls.S) into the program. */
#ifndef QV_PSXBIOS_H
#define QV_PSXBIOS_H

#include <stddef.h>
#include <stdint.h>

#include "bios_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t jmp_buf[12]; /* ra, sp, fp, s0-s7, gp */

/* Interrupt handler record of SysEnqIntRP: the kernel calls handler() for
 * every interrupt exception; when it returns nonzero and callback is set,
 * callback(result) follows. */
typedef struct BiosIntHandler {
  struct BiosIntHandler *next;
  int (*callback)(int result);
  int (*handler)(void);
  uint32_t reserved;
} BiosIntHandler;

/* A0 table. */
void exit(int status) __attribute__((noreturn));        /* A0:06 */
int abs(int v);                                          /* A0:0E */
long labs(long v);                                       /* A0:0F */
int atoi(const char *s);                                 /* A0:10 */
long atol(const char *s);                                /* A0:11 */
long strtol(const char *s, char **end, int base);        /* A0:0D */
unsigned long strtoul(const char *s, char **end, int base); /* A0:0C */
int setjmp(jmp_buf buf);                                 /* A0:13 */
void longjmp(jmp_buf buf, int value) __attribute__((noreturn)); /* A0:14 */
char *strcat(char *d, const char *s);                    /* A0:15 */
char *strncat(char *d, const char *s, size_t n);         /* A0:16 */
int strcmp(const char *a, const char *b);                /* A0:17 */
int strncmp(const char *a, const char *b, size_t n);     /* A0:18 */
char *strcpy(char *d, const char *s);                    /* A0:19 */
char *strncpy(char *d, const char *s, size_t n);         /* A0:1A */
size_t strlen(const char *s);                            /* A0:1B */
char *index(const char *s, int c);                       /* A0:1C */
char *rindex(const char *s, int c);                      /* A0:1D */
char *strchr(const char *s, int c);                      /* A0:1E */
char *strrchr(const char *s, int c);                     /* A0:1F */
char *strpbrk(const char *s, const char *set);           /* A0:20 */
size_t strspn(const char *s, const char *set);           /* A0:21 */
size_t strcspn(const char *s, const char *set);          /* A0:22 */
char *strtok(char *s, const char *set);                  /* A0:23 */
char *strstr(const char *s, const char *sub);            /* A0:24 */
int toupper(int c);                                      /* A0:25 */
int tolower(int c);                                      /* A0:26 */
void bcopy(const void *src, void *dst, size_t n);        /* A0:27 */
void bzero(void *p, size_t n);                           /* A0:28 */
int bcmp(const void *a, const void *b, size_t n);        /* A0:29 */
void *memcpy(void *d, const void *s, size_t n);          /* A0:2A */
void *memset(void *d, int c, size_t n);                  /* A0:2B */
void *memmove(void *d, const void *s, size_t n);         /* A0:2C */
int memcmp(const void *a, const void *b, size_t n);      /* A0:2D */
void *memchr(const void *s, int c, size_t n);            /* A0:2E */
int rand(void);                                          /* A0:2F */
void srand(unsigned seed);                               /* A0:30 */
void qsort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *)); /* A0:31 */
void *malloc(size_t n);                                  /* A0:33 */
void free(void *p);                                      /* A0:34 */
void *bsearch(const void *key, const void *base, size_t n, size_t size,
              int (*cmp)(const void *, const void *));   /* A0:36 */
void *calloc(size_t n, size_t size);                     /* A0:37 */
void *realloc(void *p, size_t n);                        /* A0:38 */
void InitHeap(void *base, size_t size);                  /* A0:39 */
void _exit(int status) __attribute__((noreturn));        /* A0:3A */
int putchar(int c);                                      /* A0:3C */
int puts(const char *s);                                 /* A0:3E, appends a line end */
int printf(const char *fmt, ...);                        /* A0:3F */
void FlushCache(void);                                   /* A0:44 */
void SendGP1Command(uint32_t word);                      /* A0:48 */
void GPU_cw(uint32_t word);                              /* A0:49 */
uint32_t GetGPUStatus(void);                             /* A0:4D */
void SetConf(int events, int threads, uint32_t stack);   /* A0:9C */
void GetConf(int *events, int *threads, uint32_t *stack); /* A0:9D */

/* B0 table. */
void *alloc_kernel_memory(size_t n);                     /* B0:00 */
void free_kernel_memory(void *p);                        /* B0:01 */
int SetRCnt(uint32_t spec, uint32_t target, uint32_t flags); /* B0:02 */
int GetRCnt(uint32_t spec);                              /* B0:03 */
int StartRCnt(uint32_t spec);                            /* B0:04 */
int StopRCnt(uint32_t spec);                             /* B0:05 */
int ResetRCnt(uint32_t spec);                            /* B0:06 */
int DeliverEvent(uint32_t ev_class, uint32_t spec);      /* B0:07 */
uint32_t OpenEvent(uint32_t ev_class, uint32_t spec, uint32_t mode, void (*handler)(void)); /* B0:08 */
int CloseEvent(uint32_t event);                          /* B0:09 */
int WaitEvent(uint32_t event);                           /* B0:0A */
int TestEvent(uint32_t event);                           /* B0:0B */
int EnableEvent(uint32_t event);                         /* B0:0C */
int DisableEvent(uint32_t event);                        /* B0:0D */
uint32_t OpenThread(void (*entry)(void), uint32_t sp, uint32_t gp); /* B0:0E */
int CloseThread(uint32_t thread);                        /* B0:0F */
int ChangeThread(uint32_t thread);                       /* B0:10 */
void ReturnFromException(void) __attribute__((noreturn)); /* B0:17 */
void ResetEntryInt(void);                                /* B0:18 */
void HookEntryInt(jmp_buf buf);                          /* B0:19 */
int UnDeliverEvent(uint32_t ev_class, uint32_t spec);    /* B0:20 */
void **GetC0Table(void);                                 /* B0:56 */
void **GetB0Table(void);                                 /* B0:57 */

/* C0 table. */
int EnqueueTimerAndVblankIrqs(int priority);             /* C0:00 */
int SysEnqIntRP(int priority, BiosIntHandler *h);        /* C0:02 */
int SysDeqIntRP(int priority, BiosIntHandler *h);        /* C0:03 */
int get_free_EvCB_slot(void);                            /* C0:04 */
int get_free_TCB_slot(void);                             /* C0:05 */
void InstallExceptionHandlers(void);                     /* C0:07 */
void SysInitMemory(void *base, size_t size);             /* C0:08 */
int ChangeClearRCnt(int counter, int flag);              /* C0:0A */
int SetIrqAutoAck(int irq, int flag);                    /* C0:0D */

/* SYSCALL services. EnterCriticalSection returns 1 when interrupts were
 * enabled before. */
int EnterCriticalSection(void);
void ExitCriticalSection(void);

#ifdef __cplusplus
}
#endif
#endif
