/* guest/bios/shell/font.h — a tiny 5x7 capital font drawn with flat
 * rectangles (one per horizontal run of lit pixels). */
#ifndef QV_SHELL_FONT_H
#define QV_SHELL_FONT_H

#include <stdint.h>

int font_text_width(const char *s, int scale);
void font_draw_text(int x, int y, int scale, const char *s, uint32_t rgb);

#endif
