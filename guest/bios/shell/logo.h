/* guest/bios/shell/logo.h — the boot picture the shell shows first. */
#ifndef QV_SHELL_LOGO_H
#define QV_SHELL_LOGO_H

/* Clears the 320x240 screen at VRAM (0,0) and draws the picture; needs the
 * drawing area and offset that gpu_display_init sets. */
void shell_draw_logo(void);

#endif
