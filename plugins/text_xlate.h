/* plugins/text_xlate.h — translation of the game's own text, as the GPU sees
 * it. No translation tables are loaded yet: uploads are left as they are. */
#ifndef QV_PLUGINS_TEXT_XLATE_H
#define QV_PLUGINS_TEXT_XLATE_H

#ifdef __cplusplus
extern "C" {
#endif

/* After a CPU-to-VRAM upload: patches the VRAM glyphs that intersect it. */
void text_xlate_vram_upload(int x, int y, int width, int height);

#ifdef __cplusplus
}
#endif
#endif
