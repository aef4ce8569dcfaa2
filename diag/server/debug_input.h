/* diag/server/debug_input.h — the pad overrides a debug client sets, and the
 * readers through which pad sampling could take them.
 *
 * Port 1's button word (active-low, -1: none) with a read count (0: until
 * cleared), port 2's, per-port connection and a pad type, stick and trigger
 * overrides, a host pad layer, and a route of button words played one step
 * per read from a chosen host frame. The commands set_input, press,
 * clear_input and input_route_* live here; pad_status and the host event
 * commands live with the frontend, which reads this state.
 *
 * Nothing in this build calls the readers: pad sampling does not consult
 * them, so the overrides change only what pad_status reports. Emulation
 * thread only. */
#ifndef QV_DIAG_DEBUG_INPUT_H
#define QV_DIAG_DEBUG_INPUT_H

#include <stdint.h>

#include "diag/server/debug_commands.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DEBUG_INPUT_ROUTE_STEPS 4096u

typedef struct DebugRouteStep {
  int32_t frames, buttons;
} DebugRouteStep;

typedef struct DebugInputState {
  int32_t input_override, input_frames;       /* port 1 */
  int32_t input_override_p2, input_frames_p2; /* port 2 */
  int32_t pad_connected_override[2];
  int32_t pad_type_override;
  int32_t axis_override;
  uint8_t axis_st[4]; /* lx, ly, rx, ry */
  int32_t trigger_override;
  uint8_t trigger_lt, trigger_rt;
  int32_t host_layer;
  int16_t host_buttons;
  uint8_t host_axes[4], host_lt, host_rt;
  DebugRouteStep route[DEBUG_INPUT_ROUTE_STEPS];
  uint32_t route_count, route_index;
  int32_t route_remaining, route_active;
  uint64_t route_start_frame;
  int32_t turbo_enabled;
} DebugInputState;

const DebugInputState *debug_input_state(void);
void debug_input_reset(void);
/* The cold-boot preset: pad type, nothing pressed, sticks centred. */
void debug_input_cold_boot_pad(int pad_type);
void debug_input_set_turbo(int enabled);

int debug_server_get_input_override(void);
int debug_server_get_input_override_port2(void);
int debug_server_get_axis_override(uint8_t axes[4]);
int debug_server_get_trigger_override(uint8_t *lt, uint8_t *rt);
int debug_server_get_host_pad(int16_t *buttons, uint8_t axes[4], uint8_t *lt, uint8_t *rt);
int debug_server_get_pad_type_override(void);
int debug_server_get_pad_connected_override(int port);
int debug_server_turbo_enabled(void);

/* set_input, press, clear_input and the input_route_* commands. */
extern const DebugCommandRow kDebugInputCommands[];

#ifdef __cplusplus
}
#endif
#endif
