// frontend/video/osd/host_osd.h — the on-screen display: a timed toast, a
// status line, two diagnostics lines and a volume bar, rendered into small
// 0xAARRGGBB images that every renderer composes over its picture, and the
// hotkeys' change of the host output volume (the volume itself is the audio
// output's, frontend/audio/host_volume.h).
//
// osd/ holds the on-screen display; of the frontend it includes only
// pacing/host_time.h, menu/fallback_menu.h and audio/host_volume.h.
//
// Setters run on the main thread. The image functions and the present
// queries may run on a renderer's own thread: every flag is one aligned word
// written whole and the texts are bounded buffers, so a concurrent change
// shows at worst one frame of mixed text.
#pragma once

#include <cstdint>

extern "C" {
// Shows text for ms milliseconds (2000 when ms <= 0), cut to 63 characters,
// replacing any toast; null or empty is ignored.
void host_osd_push(const char *text, int ms);
// A non-empty text becomes the status line; null or empty removes it.
void host_osd_set_status(const char *text);
// Both diagnostics lines (null counts as empty); no change when both equal.
void host_osd_set_diagnostics(const char *line1, const char *line2);
// The volume bar at percent (0..100) for ms (2000 when ms <= 0).
void host_osd_show_volume(int percent, int ms);

// Changes the host output volume by delta (clamped to 0..100) and shows the
// bar for 2000 ms; the new volume.
int host_volume_adjust(int delta);

// Whether the picture must be presented again for the OSD.
bool host_osd_needs_present(void);
// The text image; false (outputs zeroed) when nothing is to be shown.
bool host_osd_image(const uint32_t **pixels, int *w, int *h);
// The volume image while the bar is shown; false (outputs zeroed) otherwise.
bool host_osd_volume_image(const uint32_t **pixels, int *w, int *h);
// After a present with the OSD: true while anything is still shown; when
// nothing is, the clearing present is done.
bool host_osd_present_done(void);
}

// Whether anything (toast, status, diagnostics, volume bar) is shown.
bool host_osd_any_shown();
// Clears the pending clearing present (the SDL drawer, when nothing shows).
void host_osd_clear_done();

// The OSD's drawing scale c and margin m for a logical height.
void host_osd_layout(int logical_h, int *scale, int *margin);

// Tests: the millisecond clock the OSD reads (null: the host clock), and a
// reset to the start state.
void host_osd_set_clock(uint32_t (*now_ms)(void));
void host_osd_reset();
// Tests: the toast shown now ("" when none) and the milliseconds it has left.
const char *host_osd_toast(int *ms_left);
