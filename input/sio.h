/* input/sio.h — the serial port (controllers and memory cards), as the
 * console core sees it.
 *
 * The port is not built yet: nothing is connected, so no byte is ever
 * answered and no interrupt is scheduled. The registers read like an idle
 * port (STAT: transmitter ready and empty; DATA: 0xFF, nothing answered), and
 * MODE, CTRL and BAUD read back what was written. */
#ifndef QV_INPUT_SIO_H
#define QV_INPUT_SIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers at 0x1F801040..0x1F80105F (the second port from 0x1F801050). */
uint32_t sio_read(uint32_t addr);
void sio_write(uint32_t addr, uint32_t value);

/* Scheduler contract: cycles to the next event (0xFFFFFFFF none or mask bit
 * 7 clear) and the catch-up by elapsed cycles. */
uint32_t sio_cycles_to_irq(uint32_t irq_mask);
void sio_advance(uint32_t cycles);
int sio_tick(int cycles); /* the bus calls it with 0 before I_STAT reads */

uint32_t sio_get_seq(void);            /* changes with every byte processed */
int32_t sio_card_protocol_active(void); /* 1 while a card transfer is open */
int sio_hold_present_for_card(void);    /* 1 while presentation waits for a card */
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);

#ifdef __cplusplus
}
#endif
#endif
