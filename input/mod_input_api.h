/* input/mod_input_api.h — the pad road's part of the mod API, as plugins see
 * it: the records they exchange with the host (each led by its own size) and
 * the setters that install them. A face: each block below holds what one
 * subfolder of input/ defines, and names the file; the host's side of each
 * (resets, per-frame calls, the installed records) is in that file's own
 * header.
 *
 * Setters answer 1 on success and 0 on refusal; those with a player take the
 * 0-based player first and refuse any player but 0. Records
 * a mod callback returns are validated every frame: a bad one is replaced by
 * neutral input and reported on its 1st, 601st, 1201st ... occurrence. Main
 * thread only. */
#ifndef QV_INPUT_MOD_INPUT_API_H
#define QV_INPUT_MOD_INPUT_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- input/mouse/ (local_mouse.cpp) ------------------------------------------ */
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
/* One policy per process; refused while one is installed. */
int psx_mod_set_local_mouse_policy(const PSXModMousePolicy *policy);
/* Both take 0 or 1 and need an installed policy; each change ends a capture.
 * Persistent: a capture survives the left button's release. Across
 * transitions (with persistent): a menu, a stall or Start suspends the
 * capture instead of ending it. */
int psx_mod_set_local_mouse_persistent_capture(unsigned on);
int psx_mod_set_local_mouse_capture_across_transitions(unsigned on);

/* ---- input/gamepad/ (host_rumble.cpp) ---------------------------------------- */
/* Adds a rumble request to player 0's motors for the next 8 rumble steps:
 * the small motor on, and the large one at least large (0..255). */
int psx_mod_set_host_rumble(int player, int small_on, unsigned large);

/* ---- input/pad/ (mod_controller_source.cpp, mod_pad_transform.cpp,
 * pad_capture.cpp) ---------------------------------------------------------- */
/* A whole pad state from a mod's virtual controller. Neutral: {28, 0xFFFF,
 * 0x80, 0x80, 0x80, 0x80, 1}. */
typedef struct PSXModControllerState {
  uint32_t struct_size; /* 28 */
  uint32_t buttons;     /* active low, <= 0xFFFF */
  uint32_t lx, ly, rx, ry; /* 0..255, 0x80 centre */
  uint32_t analog;      /* 0 or 1 */
} PSXModControllerState;

typedef int (*PSXModControllerSourceFn)(PSXModControllerState *state);
int psx_mod_set_controller_source(int player, PSXModControllerSourceFn source);
int psx_mod_set_controller_source_connected(int player, unsigned connected);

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
int psx_mod_set_pad_transform(int player, const PSXModPadTransform *transform);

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
int psx_mod_set_controller_presentation_policy(unsigned player, PSXModControllerPolicyFn callback,
                                               unsigned initial_mode, int config_capable);

/* ---- input/ (mod_input_hooks.cpp) -------------------------------------------- */
int psx_mod_set_controller_mode_override(unsigned player, unsigned mode);
int psx_mod_allow_direct_shortcut(unsigned shortcut);
int psx_mod_read_local_pad_sticks(int player, uint8_t sticks[4]);

#ifdef __cplusplus
}
#endif
#endif
