/* input/input_host_hooks.h — what host input asks of the layers above it:
 * netplay, rewind and the rollback self-check (state/), render passes, and
 * the frontend's shortcut claims, menus, game window and on-screen notices.
 * The frontend registers the table while the program starts (a static
 * initialiser in frontend/video/frame/host_events.cpp); a null member
 * (or no table) answers neutrally: no netplay (local port -1), no rewind,
 * nothing claimed, no menu open, a windowed run, no self-check, no render
 * pass, no start probes and no notices. */
#ifndef QV_INPUT_INPUT_HOST_HOOKS_H
#define QV_INPUT_INPUT_HOST_HOOKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PsxInputHostHooks {
  int (*netplay_active)(void);
  int (*netplay_resimulating)(void);
  int (*rewind_enabled)(void);        /* rewind is configured on */
  int (*rewind_title_blocked)(void);  /* the game blocks rewind now */
  uint32_t (*claimed_buttons)(void);  /* player 1's gamepad buttons the pad shortcuts hold back */
  int (*host_ui_capture_active)(void); /* menus over the game take the input */
  /* The rollback self-check: its generated word while it mashes input, and
   * the pad each port received. */
  int (*selfcheck_mash_override)(uint16_t *buttons);
  void (*selfcheck_note_pad)(int port, uint16_t buttons, uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3,
                             uint8_t type);
  /* Start-timing probes (PSX_START_CONSUMER, PSX_START_BISECT). */
  int (*start_consumer_enabled)(void);
  uint32_t (*start_consumer_offline_frame)(void);
  void (*start_consumer_note)(int port, uint32_t frame, uint16_t buttons);
  int (*start_bisect_enabled)(void);
  void (*start_bisect_log)(const char *stage, int frame, int host_start, int captured_start, int staged_start,
                           int port_start, int flag0, int flag1, int flag2);
  uint32_t (*game_window_id)(void);   /* SDL window id of the game window, 0 without one */
  /* What decides whether the local mouse may act, besides the above. */
  int (*headless)(void);
  int (*savestate_menu_open)(void);
  int (*rewind_open)(void);
  int (*selfcheck_input_locked)(void);
  int (*selfcheck_resim_active)(void);
  int (*render_pass_active)(void);    /* a render pass re-runs guest drawing */
  int (*netplay_local_port)(void);    /* the netplay layer's local port; -1 without netplay */
  void (*osd_push)(const char *text, int ms); /* an on-screen notice */
} PsxInputHostHooks;

/* Copies the table; null goes back to the neutral answers. */
void psx_input_host_register(const PsxInputHostHooks *hooks);

#ifdef __cplusplus
}

/* The registered answers, for input's own modules. */
namespace qv::input::host {
bool netplay_active();
bool netplay_resimulating();
bool rewind_enabled();
bool rewind_title_blocked();
uint32_t claimed_buttons();
bool host_ui_capture_active();
int selfcheck_mash_override(uint16_t *buttons);
void selfcheck_note_pad(int port, uint16_t buttons, const uint8_t axes[4], uint8_t type);
bool start_consumer_enabled();
uint32_t start_consumer_offline_frame();
void start_consumer_note(int port, uint32_t frame, uint16_t buttons);
bool start_bisect_enabled();
void start_bisect_log(const char *stage, int frame, int host_start, int captured_start, int staged_start,
                      int port_start, int flag0, int flag1, int flag2);
uint32_t game_window_id();
bool headless();
bool savestate_menu_open();
bool rewind_open();
bool selfcheck_input_locked();
bool selfcheck_resim_active();
bool render_pass_active();
int netplay_local_port();
void osd_push(const char *text, int ms);
}  // namespace qv::input::host
#endif
#endif
