/* guest/bios/kernel/kernel.h — the kernel's internal interface.
 *
 * The kernel runs from RAM at 0x500 (KUSEG). Its functions are reached by
 * programs through the A0/B0/C0 tables and by the boot code through
 * kernel_init; everything here is C with the o32 calling convention. */
#ifndef QV_KERNEL_H
#define QV_KERNEL_H

#include <stddef.h>
#include <stdint.h>

#include "bios_abi.h"
#include "psx_hw.h"

typedef struct Tcb {
  uint32_t status;
  uint32_t mode;
  uint32_t reg[32];
  uint32_t epc, hi, lo, sr, cause;
  uint32_t unused[9];
} Tcb;
_Static_assert(sizeof(Tcb) == BIOS_TCB_BYTES, "TCB is 192 bytes");

typedef struct EvCB {
  uint32_t ev_class;
  volatile uint32_t status;
  uint32_t spec;
  uint32_t mode;
  void (*handler)(void);
  uint32_t unused[2];
} EvCB;
_Static_assert(sizeof(EvCB) == BIOS_EVCB_BYTES, "EvCB is 28 bytes");

typedef struct IntHandler {
  struct IntHandler *next;
  int (*callback)(int result);
  int (*handler)(void);
  uint32_t reserved;
} IntHandler;

typedef struct IntChain {
  IntHandler *head;
  uint32_t reserved;
} IntChain;

/* Services of the boot ROM handed to kernel_init. */
typedef struct RomServices {
  void (*flush_cache)(void);
} RomServices;

typedef uint32_t KJmpBuf[12];

/* The execution header of a PS-X EXE (file offset 0x10), with the caller's
 * registers that DoExecute keeps while the program runs. */
typedef struct ExecHeader {
  uint32_t pc0, gp0, t_addr, t_size, d_addr, d_size, b_addr, b_size, s_addr, s_size;
  uint32_t saved_sp, saved_fp, saved_gp, saved_ra, saved_s0;
} ExecHeader;
_Static_assert(sizeof(ExecHeader) == 60, "the execution header is 60 bytes");

/* An open file. */
enum { FILE_DEV_CD = 1, FILE_DEV_CARD = 2 };
typedef struct Fcb {
  uint8_t used, dev, port, nblocks;
  uint32_t mode;
  uint32_t pos, size;
  uint32_t lba;        /* CD: first sector; card: first block */
  uint8_t blocks[15];  /* card: the file's blocks (directory frame indices), in order */
  int32_t error;
} Fcb;

/* A directory record of the disc, and a walk through a directory. */
typedef struct IsoEntry {
  uint32_t lba, size;
  uint8_t flags;       /* 0x02: a directory */
  char name[32];       /* as recorded, version included ("README.TXT;1") */
} IsoEntry;

typedef struct IsoDir {
  uint32_t lba, size, off;
} IsoDir;

/* Heap: one instance for programs (InitHeap), one for the kernel. */
typedef struct Heap {
  uint8_t *base;
  uint32_t size;
} Heap;

/* Kernel state (kernel .bss / .data). */
extern Tcb k_tcb[BIOS_TCB_MAX];
extern EvCB k_evcb[BIOS_EVCB_MAX];
extern uint32_t k_tcb_count, k_evcb_count, k_stack_conf;
extern Tcb *k_pcb;             /* the process control block: current TCB */
extern IntChain k_int_chains[4];
extern uint32_t *k_custom_exit;
extern void *k_b0_table[BIOS_B0_COUNT];
extern void *k_c0_table[BIOS_C0_COUNT];
extern const void *const k_a0_template[BIOS_A0_COUNT];
extern const uint32_t kernel_vector_templates[16];
extern const uint32_t kernel_sysvar_template[BIOS_VAR_AREA_BYTES / 4];

/* Assembly (kernel_entry.S). */
void kernel_exception_entry(void);
void kernel_a0_dispatch(void);
void kernel_b0_dispatch(void);
void kernel_c0_dispatch(void);
void kernel_return_from_exception(void) __attribute__((noreturn));
int kernel_change_thread(uint32_t handle);
int kernel_setjmp(KJmpBuf buf);
void kernel_longjmp(KJmpBuf buf, int value) __attribute__((noreturn));
void kernel_call_event_handler(void (*fn)(void));
void bios_tty_putc(int c);
void bios_exit(int status) __attribute__((noreturn));
void kernel_unimpl_a0(void);
void kernel_unimpl_b0(void);
void kernel_unimpl_c0(void);
uint32_t kernel_get_sr(void);
void kernel_set_sr(uint32_t sr);

int kernel_exec_enter(ExecHeader *h, uint32_t argc, uint32_t argv);
void kernel_install_call_vectors(void);

/* Entry from the boot code: sets everything up and returns the top of the
 * boot stack. */
uint32_t kernel_init(const RomServices *svc);
void kernel_exception(Tcb *tcb);
int kernel_unimplemented(uint32_t vector, uint32_t number);

/* Character output (all of it ends in bios_tty_putc). */
int k_putchar(int c);
int k_puts(const char *s);
int k_printf(const char *fmt, ...);

/* Strings, memory, numbers. */
void *k_memcpy(void *d, const void *s, size_t n);
void *k_memset(void *d, int c, size_t n);
void *k_memmove(void *d, const void *s, size_t n);
int k_memcmp(const void *a, const void *b, size_t n);
void *k_memchr(const void *s, int c, size_t n);
void k_bcopy(const void *s, void *d, size_t n);
void k_bzero(void *p, size_t n);
int k_bcmp(const void *a, const void *b, size_t n);
size_t k_strlen(const char *s);
char *k_strcpy(char *d, const char *s);
char *k_strncpy(char *d, const char *s, size_t n);
char *k_strcat(char *d, const char *s);
char *k_strncat(char *d, const char *s, size_t n);
int k_strcmp(const char *a, const char *b);
int k_strncmp(const char *a, const char *b, size_t n);
char *k_strchr(const char *s, int c);
char *k_strrchr(const char *s, int c);
char *k_strpbrk(const char *s, const char *set);
size_t k_strspn(const char *s, const char *set);
size_t k_strcspn(const char *s, const char *set);
char *k_strtok(char *s, const char *set);
char *k_strstr(const char *s, const char *sub);
int k_toupper(int c);
int k_tolower(int c);
long k_strtol(const char *s, char **end, int base);
unsigned long k_strtoul(const char *s, char **end, int base);
int k_atoi(const char *s);
long k_atol(const char *s);
int k_abs(int v);
long k_labs(long v);
int k_rand(void);
void k_srand(unsigned seed);
void k_qsort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *));
void *k_bsearch(const void *key, const void *base, size_t n, size_t size,
                int (*cmp)(const void *, const void *));

/* Heaps. */
void heap_init(Heap *h, void *base, size_t size);
void *heap_alloc(Heap *h, size_t n);
void heap_free(Heap *h, void *p);
void *heap_realloc(Heap *h, void *p, size_t n);
void k_InitHeap(void *base, size_t size);
void *k_malloc(size_t n);
void k_free(void *p);
void *k_calloc(size_t n, size_t size);
void *k_realloc(void *p, size_t n);
void k_SysInitMemory(void *base, size_t size);
void *k_alloc_kernel_memory(size_t n);
void k_free_kernel_memory(void *p);

/* Events and threads. */
void events_reset(uint32_t count);
void threads_reset(uint32_t count);
int k_DeliverEvent(uint32_t ev_class, uint32_t spec);
int k_UnDeliverEvent(uint32_t ev_class, uint32_t spec);
uint32_t k_OpenEvent(uint32_t ev_class, uint32_t spec, uint32_t mode, void (*handler)(void));
int k_CloseEvent(uint32_t ev);
int k_WaitEvent(uint32_t ev);
int k_TestEvent(uint32_t ev);
int k_EnableEvent(uint32_t ev);
int k_DisableEvent(uint32_t ev);
int k_get_free_EvCB_slot(void);
uint32_t k_OpenThread(uint32_t pc, uint32_t sp, uint32_t gp);
int k_CloseThread(uint32_t handle);
int k_get_free_TCB_slot(void);
void k_SetConf(uint32_t events, uint32_t threads, uint32_t stack);
void k_GetConf(uint32_t *events, uint32_t *threads, uint32_t *stack);

/* Interrupts and root counters. */
void irq_reset(void);
int k_SysEnqIntRP(int priority, IntHandler *h);
int k_SysDeqIntRP(int priority, IntHandler *h);
int k_EnqueueTimerAndVblankIrqs(int priority);
int k_ChangeClearRCnt(int counter, int flag);
int k_SetIrqAutoAck(int irq, int flag);
void k_ResetEntryInt(void);
void k_HookEntryInt(uint32_t *buf);
void k_InstallExceptionHandlers(void);
void k_SystemErrorUnresolvedException(void);
int k_SetRCnt(uint32_t spec, uint32_t target, uint32_t flags);
int k_GetRCnt(uint32_t spec);
int k_StartRCnt(uint32_t spec);
int k_StopRCnt(uint32_t spec);
int k_ResetRCnt(uint32_t spec);

/* Programs. */
void k_exit(int status) __attribute__((noreturn));
void **k_GetB0Table(void);
void **k_GetC0Table(void);
int k_LoadExeHeader(const char *name, ExecHeader *h);
int k_LoadExeFile(const char *name, ExecHeader *h);
int k_DoExecute(ExecHeader *h, uint32_t argc, uint32_t argv);
int k_LoadAndExecute(const char *name, uint32_t stack_base, uint32_t stack_offset);

/* The GPU. */
void k_SendGP1Command(uint32_t word);
void k_GPU_cw(uint32_t word);
void k_GPU_cwp(const uint32_t *src, int n);
uint32_t k_GetGPUStatus(void);
void k_GPU_dw(int x, int y, int w, int h, const uint32_t *src);
void k_gpu_send_dma(int x, int y, int w, int h, const uint32_t *src);
void k_send_gpu_linked_list(const uint32_t *src);
void k_gpu_abort_dma(void);
int k_gpu_sync(void);

/* Files (files.c): error numbers, descriptors, the directory search. */
extern int32_t k_errno;
int k_open(const char *name, uint32_t mode);
int k_close(int fd);
int k_ioctl(int fd, int cmd, int arg);
int k_lseek(int fd, int32_t offset, int whence);
int k_read(int fd, void *dst, int32_t n);
int k_write(int fd, const void *src, int32_t n);
int k_getc(int fd);
int k_putc(int c, int fd);
int k_GetLastError(void);
int k_GetLastFileError(int fd);
void *k_firstfile(const char *name, void *dirent);
void *k_nextfile(void *dirent);
int k_erase(const char *name);
int k_rename(const char *from, const char *to);
int k_format(const char *name);
int name_glob(const char *pattern, const char *name, int nocase);
void fill_direntry(uint8_t *d, const char *name, uint32_t attr, uint32_t size, uint32_t head);

/* The CD-ROM drive (cdrom.c) and the disc's ISO 9660 volume (iso9660.c).
 * Internal calls return 0 or -errno. */
extern uint8_t cd_sector_buf[2048];
extern uint32_t cd_root_lba, cd_root_size;
int cd_mount(void);
int cd_read_sectors(uint32_t lba, uint32_t count, void *dst);
const uint8_t *cd_sector(uint32_t lba); /* the cached sector, or null (k_errno set) */
int k_CdInit(void);
int k_CdGetStatus(void);
int k_CdReadSector(int count, uint32_t lba, void *buf);
int k_CdGetLbn(const char *name);
int k_CdNoHandler(void);
void iso_dir_open(const IsoEntry *dir, IsoDir *it);
int iso_dir_next(IsoDir *it, IsoEntry *e); /* 1 an entry, 0 the end, -errno */
int iso_lookup(const char *path, IsoEntry *out);

/* The pad and card port (sio.c), pads (pad.c), cards (card.c, cardfs.c). */
extern volatile int sio_busy;
void sio_init(void);
void sio_select(int port);
void sio_deselect(void);
int sio_exchange(uint8_t out, uint8_t *in); /* 1 when the device asked for more */
uint32_t sio_claim(void);
void sio_release(uint32_t mask);
void pad_vblank(void);
int k_InitPad(uint8_t *buf1, uint32_t size1, uint8_t *buf2, uint32_t size2);
int k_StartPad(void);
void k_StopPad(void);
int k_OutdatedPadInitAndStart(uint32_t type, uint32_t *dest, uint32_t unused1, uint32_t unused2);
uint32_t k_OutdatedPadGetButtons(void);
int k_ChangeClearPad(int flag);
int card_identify(int port);
int card_read(int port, uint32_t sector, uint8_t *dst);
int card_write(int port, uint32_t sector, const uint8_t *src);
void card_finish(uint32_t ev_class, uint32_t port_code, int result);
int k_card_info(uint32_t port_code);
int k_card_clear(uint32_t port_code);
int k_card_load(uint32_t port_code);
int k_card_read(uint32_t port_code, uint32_t sector, uint8_t *dst);
int k_card_write(uint32_t port_code, uint32_t sector, const uint8_t *src);
int k_card_status(int slot);
int k_card_chan(void);
void k_InitCard(int pad_enable);
int k_StartCard(void);
int k_StopCard(void);
void k_new_card(void);
int k_card_auto(int flag);
int bu_load_directory(int port);
int bu_open(Fcb *f, const char *name, uint32_t mode);
int bu_transfer(Fcb *f, uint8_t *buf, uint32_t n, int write);
int bu_find_first(int port);
int bu_find_next(int port, const char *pattern, void *dirent);
int bu_erase(int port, const char *name);
int bu_rename(int port, const char *from, const char *to);
int bu_format(int port);

/* Small calls (misc.c). */
int k_getchar(void);
char *k_gets(char *dst);
int k_todigit(int c);
char *k_atob(const char *s, int *out);
void *k_lsearch(const void *key, const void *base, size_t n, size_t size,
                int (*cmp)(const void *, const void *));
int k_SetMemSize(int megabytes);
uint32_t k_GetSystemInfo(int index);
void k_SystemErrorBootOrDiskFailure(int type, int code) __attribute__((noreturn));
void k_init_a0_b0_c0_vectors(void);
int k_nothing_to_install(void);

#endif
