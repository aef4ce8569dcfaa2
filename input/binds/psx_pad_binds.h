/* input/binds/psx_pad_binds.h — the gamepad mapping store (pad_binds.h) for
 * the PSX pad: 24 inputs in the launcher's row order (up, down, left, right,
 * triangle, circle, cross, square, l1, l2, r1, r2, l3, r3, start, select,
 * then the left and the right stick's up, down, left, right), d-pad rows
 * 0 to 3, a default deadzone of 10 percent. A file without any "ls_" or
 * "rs_" line is of an older layout and gains the stick rows. */
#ifndef QV_INPUT_BINDS_PSX_PAD_BINDS_H
#define QV_INPUT_BINDS_PSX_PAD_BINDS_H

#include "input/binds/pad_binds.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const PadBindSpec kPsxPadSpec;

void vui_psx_pad_binds_init(const char *path);
void vui_psx_pad_binds_label(const char *path, const char *guid, int row, char *out, int out_size);
int vui_psx_pad_binds_set(const char *path, const char *guid, int row, int kind, int code, int direction);
int vui_psx_pad_binds_reset(const char *path, const char *guid);
int vui_psx_pad_binds_remember(const char *path, const char *guid, const char *device_name, int deadzone);
int vui_psx_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                   int deadzone);
int vui_psx_pad_binds_rename(const char *path, const char *guid, const char *name);
int vui_psx_pad_binds_delete(const char *path, const char *guid);
int vui_psx_pad_binds_known_count(const char *path);
int vui_psx_pad_binds_known_at(const char *path, int index, char *out_guid, int guid_size, char *out_name,
                               int name_size);
void vui_psx_pad_binds_name(const char *path, const char *guid, char *out, int out_size);
int vui_psx_pad_binds_name_is_custom(const char *path, const char *guid);
int vui_psx_pad_binds_deadzone(const char *path, const char *guid);

#ifdef __cplusplus
}
#endif
#endif
