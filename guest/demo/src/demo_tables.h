/* guest/demo/src/demo_tables.h — tables made at build time by
 * psx-demo-assets (demo_tables.c in the build tree). */
#ifndef QV_DEMO_TABLES_H
#define QV_DEMO_TABLES_H

#include <stdint.h>

#define DEMO_SIN_ENTRIES 1024 /* one turn; 4096 = 1.0 */
#define DEMO_TEX_SIZE 64      /* the cube's texture, 15-bit texels */
#define DEMO_ORB_SIZE 16      /* the orb sprite; 0 is transparent */
#define DEMO_FONT_GLYPHS 64   /* characters 32 to 95; seven rows, bit 4 leftmost */

extern const int16_t demo_sin_table[DEMO_SIN_ENTRIES];
extern const uint16_t demo_cube_texture[DEMO_TEX_SIZE * DEMO_TEX_SIZE];
extern const uint16_t demo_orb_sprite[DEMO_ORB_SIZE * DEMO_ORB_SIZE];
extern const uint8_t demo_font[DEMO_FONT_GLYPHS][7];

#endif
