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

/* Directory entry of firstfile/nextfile (40 bytes). name: CD "FILE.EXT;1",
 * card "BASLUS-00000NAME"; attr: CD the ISO 9660 file flags (0x02 a
 * directory), card 0x51; head: CD the first sector, card the first block. */
typedef struct BiosDirEntry {
  char name[20];
  int32_t attr;
  int32_t size;
  struct BiosDirEntry *next;
  int32_t head;
  char system[4];
} BiosDirEntry;

/* Execution header of a PS-X EXE (Load, Exec); the last five words keep
 * the caller's registers while the program runs. */
typedef struct BiosExecHeader {
  uint32_t pc0, gp0, t_addr, t_size, d_addr, d_size, b_addr, b_size, s_addr, s_size;
  uint32_t saved_sp, saved_fp, saved_gp, saved_ra, saved_s0;
} BiosExecHeader;

/* A0 table. */
int ioctl(int fd, int cmd, int arg);                     /* A0:05, 1 or 0 */
void exit(int status) __attribute__((noreturn));        /* A0:06 */
int todigit(int c);                                      /* A0:0A */
char *atob(const char *s, int *value);                   /* A0:12 */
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
void *lsearch(const void *key, const void *base, size_t n, size_t size,
              int (*cmp)(const void *, const void *));   /* A0:35 */
void *bsearch(const void *key, const void *base, size_t n, size_t size,
              int (*cmp)(const void *, const void *));   /* A0:36 */
void *calloc(size_t n, size_t size);                     /* A0:37 */
void *realloc(void *p, size_t n);                        /* A0:38 */
void InitHeap(void *base, size_t size);                  /* A0:39 */
void _exit(int status) __attribute__((noreturn));        /* A0:3A */
int putchar(int c);                                      /* A0:3C */
int puts(const char *s);                                 /* A0:3E, appends a line end */
int printf(const char *fmt, ...);                        /* A0:3F */
int LoadExeHeader(const char *name, BiosExecHeader *h);  /* A0:41, 1 or 0 */
int Load(const char *name, BiosExecHeader *h);           /* A0:42, 1 or 0 */
int Exec(BiosExecHeader *h, uint32_t argc, uint32_t argv); /* A0:43, 1 when it returns */
void FlushCache(void);                                   /* A0:44 */
void init_a0_b0_c0_vectors(void);                        /* A0:45 */
void GPU_dw(int x, int y, int w, int h, const uint32_t *src); /* A0:46 */
void gpu_send_dma(int x, int y, int w, int h, const uint32_t *src); /* A0:47 */
void SendGP1Command(uint32_t word);                      /* A0:48 */
void GPU_cw(uint32_t word);                              /* A0:49 */
void GPU_cwp(const uint32_t *src, int n);                /* A0:4A */
void send_gpu_linked_list(const uint32_t *src);          /* A0:4B */
void gpu_abort_dma(void);                                /* A0:4C */
uint32_t GetGPUStatus(void);                             /* A0:4D */
int gpu_sync(void);                                      /* A0:4E */
int LoadAndExecute(const char *name, uint32_t stack_base, uint32_t stack_offset); /* A0:51 */
int CdInit(void);                                        /* A0:54, 1 with a data disc */
int _bu_init(void);                                      /* A0:55 */
int CdRemove(void);                                      /* A0:56 */
void SetConf(int events, int threads, uint32_t stack);   /* A0:9C */
void GetConf(int *events, int *threads, uint32_t *stack); /* A0:9D */
int SetMemSize(int megabytes);                           /* A0:9F */
void SystemErrorBootOrDiskFailure(int type, int code) __attribute__((noreturn)); /* A0:A1 */
int CdGetLbn(const char *name);                          /* A0:A4, "\\FILE.EXT;1"; -1 */
int CdReadSector(int count, uint32_t lba, void *buf);    /* A0:A5, count or -1 */
int CdGetStatus(void);                                   /* A0:A6, -1 without a drive */
int _card_info(uint32_t port);                           /* A0:AB, port 0x00 or 0x10 */
int _card_load(uint32_t port);                           /* A0:AC */
int _card_auto(int flag);                                /* A0:AD */
int _card_clear(uint32_t port);                          /* A0:AF */
uint32_t GetSystemInfo(int index);                       /* A0:B4 */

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
/* Pads: each buffer gets, every vertical blank while started, 0x00 (0xFF:
 * no pad), the pad's id and its data (active-low buttons first). */
int InitPad(uint8_t *buf1, uint32_t size1, uint8_t *buf2, uint32_t size2); /* B0:12 */
int StartPad(void);                                      /* B0:13 */
void StopPad(void);                                      /* B0:14 */
int OutdatedPadInitAndStart(uint32_t type, uint32_t *dest, uint32_t a, uint32_t b); /* B0:15 */
uint32_t OutdatedPadGetButtons(void);                    /* B0:16 */
void ReturnFromException(void) __attribute__((noreturn)); /* B0:17 */
void ResetEntryInt(void);                                /* B0:18 */
void HookEntryInt(jmp_buf buf);                          /* B0:19 */
int UnDeliverEvent(uint32_t ev_class, uint32_t spec);    /* B0:20 */
/* Files: "cdrom:\\DIR\\FILE.EXT;1", "bu00:NAME", "bu10:NAME" (bios_abi.h:
 * modes and error numbers). */
int open(const char *name, uint32_t mode);               /* B0:32, descriptor or -1 */
int lseek(int fd, int32_t offset, int whence);           /* B0:33 */
int read(int fd, void *dst, int32_t n);                  /* B0:34, bytes or -1 */
int write(int fd, const void *src, int32_t n);           /* B0:35 */
int close(int fd);                                       /* B0:36 */
int getc(int fd);                                        /* B0:3A */
int putc(int c, int fd);                                 /* B0:3B */
int getchar(void);                                       /* B0:3C, no input: -1 */
char *gets(char *dst);                                   /* B0:3E, no input: null */
int format(const char *device);                          /* B0:41, "bu00:"; 1 or 0 */
BiosDirEntry *firstfile(const char *pattern, BiosDirEntry *d); /* B0:42, null at the end */
BiosDirEntry *nextfile(BiosDirEntry *d);                 /* B0:43 */
int rename(const char *from, const char *to);            /* B0:44, 1 or 0 */
int erase(const char *name);                             /* B0:45, 1 or 0 */
void InitCard(int pad_enable);                           /* B0:4A */
int StartCard(void);                                     /* B0:4B */
int StopCard(void);                                      /* B0:4C */
int _card_write(uint32_t port, uint32_t sector, const void *src); /* B0:4E */
int _card_read(uint32_t port, uint32_t sector, void *dst); /* B0:4F */
void _new_card(void);                                    /* B0:50 */
int GetLastError(void);                                  /* B0:54 */
int GetLastFileError(int fd);                            /* B0:55 */
void **GetC0Table(void);                                 /* B0:56 */
void **GetB0Table(void);                                 /* B0:57 */
int _card_chan(void);                                    /* B0:58 */
int ChangeClearPad(int flag);                            /* B0:5B */
int _card_status(int slot);                              /* B0:5C */
int _card_wait(int slot);                                /* B0:5D */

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
