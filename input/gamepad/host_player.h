/* input/gamepad/host_player.h — where player 1's input comes from: nothing, the
 * keyboard binds, or an SDL gamepad (with its button map), which gamepad is
 * open, and what its motors and force feedback were sent. Only g_players[0]
 * is ever used: the program drives port 1 alone from host devices. Main
 * thread only. */
#ifndef QV_INPUT_HOST_PLAYER_H
#define QV_INPUT_HOST_PLAYER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct _SDL_GameController; /* SDL_GameController */
struct _SDL_Haptic;         /* SDL_Haptic */

enum { kPsxInputSourceNone = 0, kPsxInputSourceKeyboard = 1, kPsxInputSourceGamepad = 2 };
#define PSX_MAX_PLAYERS 5
#define PSX_DEVICE_GUID_CHARS 40

/* A player's force-feedback device: an effect id below 0 is missing. */
typedef struct PsxJogconHaptic {
  struct _SDL_Haptic *device; /* null when closed */
  int constant_id;
  int spring_id;
} PsxJogconHaptic;

typedef struct PlayerInput {
  int source;                         /* kPsxInputSource* */
  char device[PSX_DEVICE_GUID_CHARS]; /* SDL joystick GUID text of the gamepad; empty: any */
  int pad_mode;                       /* 1 analog, 2 digital */
  int deadzone;                       /* stick threshold of 32767; not above 0: controller_deadzone */
  int device_slot;                    /* host device chosen in the launcher, -1 none */
  struct _SDL_GameController *gamepad; /* the open gamepad, or null */
  int32_t joystick_id;                /* its joystick instance id; -1 when none */
  int32_t last_instance_id;           /* chosen last, kept across close: preferred when reopening */
  uint8_t rumble_small_sent, rumble_large_sent; /* motor values sent last */
  uint8_t rumble_valid;               /* the two above hold what was sent */
  uint8_t rumble_error_logged;        /* the gamepad's refusal was reported */
  uint8_t is_wheel;                   /* the open gamepad's name names a steering wheel */
  PsxJogconHaptic haptic;             /* JogCon force feedback on the gamepad */
  uint32_t ffb_last;                  /* last effect: constant level (low 16 bits), spring (high 16) */
  int ffb_playing;                    /* an effect runs */
  uint8_t haptic_tried;               /* opening the haptic device was tried for this gamepad */
} PlayerInput;
extern PlayerInput g_players[PSX_MAX_PLAYERS];

#ifdef __cplusplus
}
#endif
#endif
