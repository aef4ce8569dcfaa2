/* input/mod_input_api.h — the pad road's part of the mod API: records the
 * plugins exchange with the host (each led by its own size), the controller
 * source, the pad transform, the controller presentation policy and the
 * small input hooks, plus the host side of each.
 *
 * Mod-facing setters take the 0-based player first and refuse any player but
 * 0. Records a mod callback returns are validated every frame: a bad one is
 * replaced by neutral input and reported on its 1st, 601st, 1201st ...
 * occurrence. Main thread only. */
#ifndef QV_INPUT_MOD_INPUT_API_H
#define QV_INPUT_MOD_INPUT_API_H

#include <stdint.h>

#include "input/sio/sio_pad.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A whole pad state from a mod's virtual controller. Neutral: {28, 0xFFFF,
 * 0x80, 0x80, 0x80, 0x80, 1}. */
typedef struct PSXModControllerState {
  uint32_t struct_size; /* 28 */
  uint32_t buttons;     /* active low, <= 0xFFFF */
  uint32_t lx, ly, rx, ry; /* 0..255, 0x80 centre */
  uint32_t analog;      /* 0 or 1 */
} PSXModControllerState;

/* What a pad transform sees. host_flags: bit 0 player 1 has an open gamepad,
 * bit 1 it has a left trigger axis, bit 2 a right one, bit 3 the pad came
 * from a mod controller source. */
typedef struct PSXModPadFrame {
  uint32_t struct_size; /* 44 */
  uint32_t player;      /* 0-based */
  uint32_t buttons;
  uint32_t axes[4];     /* in PsxNetPad order */
  uint32_t type;
  uint32_t host_flags;
  uint32_t left_trigger, right_trigger; /* 0..255 */
} PSXModPadFrame;

/* What a pad transform returns; lx is the twist for a NeGcon. */
typedef struct PSXModPadOutput {
  uint32_t struct_size; /* 40 */
  uint32_t buttons;
  uint32_t type;        /* 0..3, allowed by the registration */
  uint32_t lx, ly, rx, ry;
  uint32_t negcon_i, negcon_ii, negcon_l;
} PSXModPadOutput;

typedef int (*PSXModPadTransformFn)(const PSXModPadFrame *frame, PSXModPadOutput *out);
/* A title plugin installs a transform from its activation
 * (psx_mod_set_pad_transform, input/pad/mod_pad_transform.cpp, which keeps a
 * copy): in this program the kesto plugin's opposing_directions_activate
 * (plugins/kesto/kesto_opposing_directions_plugin.cpp). Without one the pad
 * is used as sampled. */
typedef struct PSXModPadTransform {
  uint32_t struct_size;   /* 24 */
  uint32_t allowed_types; /* bit n allows pad type n; 1..15 */
  uint32_t initial_type;  /* 0..3 and allowed */
  uint32_t reserved;
  PSXModPadTransformFn callback;
} PSXModPadTransform;

typedef int (*PSXModControllerSourceFn)(PSXModControllerState *state);

/* The summary a controller presentation policy is asked with; it answers 1
 * (analog) or 2 (digital). */
typedef struct PSXModControllerPolicyQuery {
  uint32_t struct_size;  /* 48 */
  uint32_t player;       /* 1-based */
  uint32_t slot;         /* 0-based */
  uint32_t mode, requested_mode; /* both 2 for a digital player, else 1 */
  uint32_t analog_stick_active;
  uint32_t dpad_active;
  uint32_t buttons;
  uint32_t sticks[4];
} PSXModControllerPolicyQuery;
typedef int (*PSXModControllerPolicyFn)(const PSXModControllerPolicyQuery *query);

/* The local mouse: a mod decides what the host mouse does to player 1's pad
 * while the game window captures it (relative mode); the host manages the
 * capture, time-checks the events and asks once per pad sample for the
 * right stick. hold: 0 none, 1 the right mouse button holds, 2 the left Alt
 * key holds. gate answers whether the mouse may act given the pad's
 * active-low button word. A title plugin installs the policy from its
 * activation (psx_mod_set_local_mouse_policy, input/mouse/local_mouse.cpp,
 * which keeps a copy); none of this program's plugins does, and without one
 * the mouse does nothing to the pad. */
typedef struct PSXModMouseEvent {
  uint32_t struct_size; /* 32 */
  uint32_t kind;        /* 0 cancel, 1 capture started, 2 motion, 3 hold pressed, 4 hold released */
  uint64_t time_ns;     /* the host event's time; 0 for synthetic ones */
  double dx, dy;        /* relative motion, kind 2 only */
} PSXModMouseEvent;
typedef struct PSXModMouseSample {
  uint32_t struct_size; /* 16 */
  uint32_t active;      /* 0 leaves the stick, 1 writes x and y */
  uint32_t x, y;        /* right-stick bytes 0..255; preset 0x80 */
} PSXModMouseSample;
typedef struct PSXModMousePolicy {
  uint32_t struct_size; /* 32 */
  uint32_t hold;
  int (*gate)(uint32_t pad_buttons);
  void (*event)(const PSXModMouseEvent *event);
  void (*sample)(uint64_t now_ns, PSXModMouseSample *sample);
} PSXModMousePolicy;

/* ---- Mod API (1 on success, 0 on refusal) ---------------------------------- */
int psx_mod_set_controller_source(int player, PSXModControllerSourceFn source);
int psx_mod_set_controller_source_connected(int player, unsigned connected);
int psx_mod_set_pad_transform(int player, const PSXModPadTransform *transform);
int psx_mod_set_controller_mode_override(unsigned player, unsigned mode);
int psx_mod_allow_direct_shortcut(unsigned shortcut);
int psx_mod_read_local_pad_sticks(int player, uint8_t sticks[4]);
int psx_mod_set_controller_presentation_policy(unsigned player, PSXModControllerPolicyFn callback,
                                               unsigned initial_mode, int config_capable);
/* One policy per process; refused while one is installed. */
int psx_mod_set_local_mouse_policy(const PSXModMousePolicy *policy);
/* Both take 0 or 1 and need an installed policy; each change ends a capture.
 * Persistent: a capture survives the left button's release. Across
 * transitions (with persistent): a menu, a stall or Start suspends the
 * capture instead of ending it. */
int psx_mod_set_local_mouse_persistent_capture(unsigned on);
int psx_mod_set_local_mouse_capture_across_transitions(unsigned on);
/* Adds a rumble request to player 0's motors for the next 8 rumble steps:
 * the small motor on, and the large one at least large (0..255). */
int psx_mod_set_host_rumble(int player, int small_on, unsigned large);

/* ---- Host side -------------------------------------------------------------- */
/* -1 none, else 1 analog or 2 digital (player 1 only); the frontend resets it. */
extern int g_mod_controller_mode_override;

/* Controller source: the cache is dropped once per frame, so a second
 * (low-latency) sample sees the same state as the first. */
void mod_controller_source_begin_frame(void);
void mod_controller_source_reset(void);
int mod_controller_source_present(int player);
int mod_controller_source_connected(int player);
int mod_controller_source_sample(int player, PSXModControllerState *state, int *released);

/* Pad transform. */
void mod_pad_transform_reset(void);
int mod_pad_transform_initial_type(int player); /* -1 when none */
int mod_pad_transform_run(int player, const PSXModPadFrame *frame, const PSXModPadOutput *proposed,
                          PSXModPadOutput *out);

/* The presentation policy of player 1: installed with a callback; its
 * initial mode (1 or 2) and config-capable flag replace the host's own. A
 * title plugin installs it (psx_mod_set_controller_presentation_policy,
 * input/pad/pad_capture.cpp); none of this program's plugins does, and the
 * reset one has no callback, mode 1 and no config. */
typedef struct PsxModControllerPolicy {
  PSXModControllerPolicyFn callback; /* null: none */
  int initial_mode;                  /* reset value 1 */
  int config_capable;                /* reset value 0 */
} PsxModControllerPolicy;
extern PsxModControllerPolicy g_mod_controller_policy;
void psx_mod_controller_policy_reset(void);

/* Debug server injection: SDL events the frame loop handles like real ones. */
int psx_debug_push_host_key(const char *key_name, int down);
int psx_debug_push_host_button(const char *button_name, int down);
int psx_debug_push_host_mouse(float x, float y, int wheel);

#ifdef __cplusplus
}
#endif
#endif
