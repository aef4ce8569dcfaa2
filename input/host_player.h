/* input/host_player.h — where player 1's input comes from: nothing, the
 * keyboard binds, or an SDL gamepad (with its button map), and which gamepad
 * is open. Only g_players[0] is ever used: the program drives port 1 alone
 * from host devices. Main thread only. */
#ifndef QV_INPUT_HOST_PLAYER_H
#define QV_INPUT_HOST_PLAYER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct _SDL_GameController; /* SDL_GameController */

enum { kPsxInputSourceNone = 0, kPsxInputSourceKeyboard = 1, kPsxInputSourceGamepad = 2 };
#define PSX_MAX_PLAYERS 5
#define PSX_DEVICE_GUID_CHARS 40

typedef struct PlayerInput {
  int source;                         /* kPsxInputSource* */
  char device[PSX_DEVICE_GUID_CHARS]; /* SDL joystick GUID text of the gamepad; empty: any */
  int pad_mode;                       /* 1 analog, 2 digital */
  int deadzone;                       /* stick threshold of 32767; not above 0: controller_deadzone */
  int device_slot;                    /* host device chosen in the launcher, -1 none */
  struct _SDL_GameController *gamepad; /* the open gamepad, or null */
  int32_t joystick_id;                /* its joystick instance id; -1 when none */
  int32_t last_instance_id;           /* chosen last, kept across close: preferred when reopening */
  uint8_t rumble_small, rumble_large; /* motor values sent last */
  uint8_t rumble_valid, rumble_reject_reported;
  uint8_t is_wheel;                   /* the open gamepad's name names a steering wheel */
} PlayerInput;
extern PlayerInput g_players[PSX_MAX_PLAYERS];

#ifdef __cplusplus
}
#endif
#endif
