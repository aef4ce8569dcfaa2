/* input/sio/sio_pad.h — the controller in port 1, as the host drives it.
 *
 * The pad is a digital pad, an analog pad with the configuration commands of
 * a dual-motor controller (analog mode, analog lock, motor map), a JogCon or
 * a NeGcon. The host sets buttons, sticks, type and capabilities here, once
 * per vertical blank, and reads back the motor values the game sent. Only
 * slot 0 (port 1) ever holds a pad: setters for other slots do nothing and
 * getters answer neutrally. The guest's bytes are answered from this state
 * by the serial port (input/sio/sio.h); a reply is built when the command byte
 * arrives, so a change made during an exchange shows in the next one.
 *
 * Buttons are active low (0xFFFF: nothing pressed), in the console's order:
 * bit 0 Select, 1 L3, 2 R3, 3 Start, 4 Up, 5 Right, 6 Down, 7 Left, 8 L2,
 * 9 R2, 10 L1, 11 R1, 12 Triangle, 13 Circle, 14 Cross, 15 Square. Sticks
 * are centred at 0x80.
 *
 * Pad modes (types): 0 digital (ID 0x41), 1 analog (0x73), 2 JogCon (0xE3),
 * 3 NeGcon (0x23); larger types mean digital. Main thread only. */
#ifndef QV_INPUT_SIO_PAD_H
#define QV_INPUT_SIO_PAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One pad sample as the host produces it. For types 0 to 2 the axes are
 * left X, left Y, right X, right Y; for the NeGcon twist, L, I, II. The
 * neutral sample is buttons 0xFFFF and axes 0x80. present is not read by
 * the serial port. */
typedef struct PsxNetPad {
  uint16_t buttons;
  uint8_t axes[4];
  uint8_t type;
  uint8_t present;
} PsxNetPad;
#ifdef __cplusplus
static_assert(sizeof(PsxNetPad) == 8, "PsxNetPad is the 8-byte pad sample");
#else
_Static_assert(sizeof(PsxNetPad) == 8, "PsxNetPad is the 8-byte pad sample");
#endif

/* Applies a sample to the pad: buttons, sticks (NeGcon: twist as left X,
 * I, II and L as the NeGcon bytes), and a deferred request for the sample's
 * type. Neither connects nor disconnects the pad. Null or slot != 0: ignored. */
void psx_pad_apply_to_sio(int slot, const PsxNetPad *pad);

/* Plugging: unplugging also zeroes the motors and the JogCon motor. */
void sio_set_pad_connected(int slot, int connected);
void sio_connect_pad(int port);
/* Whether the pad answers configuration commands; clearing it ends
 * configuration mode and stops the motors. */
void sio_set_pad_config_capable(int slot, int capable);
void sio_set_pad_state_slot(int slot, uint16_t buttons);
void sio_set_pad_state(uint16_t buttons); /* slot 0 */
void sio_set_pad_sticks(int slot, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void sio_set_pad_negcon(int slot, uint8_t i, uint8_t ii, uint8_t l);
/* Mode changes at once: analog (nonzero flag) or digital; type 0 to 3. */
void sio_set_pad_analog(int slot, int analog, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void sio_set_pad_type(int slot, int type, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
/* Mode change applied at the start of the next exchange, unless the guest
 * is in configuration mode or locked the mode (a lock does not hold a
 * change into or out of NeGcon mode). */
void sio_request_pad_type(int slot, int type);
/* Legacy configuration behaviour: configuration mode never turns on and the
 * configuration commands answer fixed replies at any time. Kept across
 * sio_init: it is configuration, set before the boot. */
void sio_set_legacy_cfg(int flag);
int sio_get_legacy_cfg(void);

uint16_t sio_get_pad_buttons(void);
uint16_t sio_get_pad_buttons_slot(int slot);
int sio_get_pad_connected(int slot);
int sio_get_pad_analog(int slot); /* the mode 0 to 3 */
void sio_get_pad_sticks(int slot, uint8_t out[4]);
void sio_get_pad_negcon(int slot, uint8_t *i, uint8_t *ii, uint8_t *l);
int sio_get_pad_mode_locked(int slot);
/* Small and large motor values; returns the small one. All 0 when no pad
 * is plugged. Either output may be null. */
uint8_t sio_get_pad_rumble(int slot, uint8_t *small_motor, uint8_t *large_motor);
/* The JogCon's motor command and strength (4 bits each); returns the
 * command. All 0 unless a JogCon is plugged. */
uint8_t sio_get_pad_jogcon_motor(int slot, uint8_t *command, uint8_t *strength);

/* No multitap in this product: the queries answer 0; the multitap-analog
 * flag is only stored for the launcher. */
int sio_get_multitap(void);
void sio_set_multitap(int on);
int sio_get_multitap_port(void);
void sio_set_multitap_port(int port2);
int sio_pad_on_multitap(int port);
void sio_set_multitap_analog(int flag);
int sio_get_multitap_analog(void);

#ifdef __cplusplus
}
#endif
#endif
