/* runtime/include/psx_interrupts.h — the interrupt controller as devices see it.
 *
 * I_STAT and I_MASK (11 bits each) live on the bus; devices raise lines with
 * psx_irq_raise, and Cause IP2 mirrors whether an enabled line is pending.
 * The vertical-blank event paces the machine: the device scheduler advances
 * it like any other device, and every frame length it raises line 0, ticks
 * the GPU, re-evaluates the cycle-scale RAM gates and pumps audio.
 *
 * This is the controller's first form: no interrupt delivery or exception
 * entry yet (the check, the nested handler run and the idle skip come with
 * the interrupt and exception work), and no memory-card hold of the vertical
 * blank. Compiles as C11 and C++. */
#ifndef PSX_INTERRUPTS_H
#define PSX_INTERRUPTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_IRQ_VBLANK 0u
#define PSX_IRQ_GPU 1u
#define PSX_IRQ_CDROM 2u
#define PSX_IRQ_DMA 3u
#define PSX_IRQ_TIMER0 4u
#define PSX_IRQ_TIMER1 5u
#define PSX_IRQ_TIMER2 6u
#define PSX_IRQ_SIO 7u
#define PSX_IRQ_SPU 9u
#define PSX_IRQ_BITS 0x7FFu

extern uint32_t i_stat; /* I_STAT, 0x1F801070 (owned by the bus) */
extern uint32_t i_mask; /* I_MASK, 0x1F801074 (owned by the bus) */
extern uint64_t g_vblank_raise_count;

void psx_irq_raise(uint32_t line, int32_t source);
void psx_irq_refresh_cause_ip2(void);
void psx_irq_set_cause_ptr(uint32_t *cause);

typedef void (*PsxMidframePumpFn)(void);
void psx_set_midframe_audio_pump(PsxMidframePumpFn fn);

void interrupts_init(void);
void interrupts_resync_after_restore(void);
uint32_t interrupts_cycles_to_vblank(void);
void interrupts_advance_cycles(uint32_t n);
void interrupts_service_scheduled_events(void);
uint32_t interrupts_get_cycles_since_vblank(void);
void interrupts_set_cycles_since_vblank(uint32_t v);

uint32_t psx_spu_sample_event_cycles_to_next(void);
void psx_spu_sample_event_service(void);

int32_t psx_get_in_exception(void);
/* Resume latches of the interrupt check (0 until interrupt delivery exists). */
uint32_t psx_compiled_irq_resume_pc(void);
uint32_t psx_last_irq_check_pc(void);

/* Forgets the idle-skip candidate loop (after a snapshot load). */
void psx_idle_skip_reset_tracking(void);

#ifdef __cplusplus
}
#endif
#endif
