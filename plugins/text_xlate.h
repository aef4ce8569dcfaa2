/* plugins/text_xlate.h — translation of the game's own text, as the
 * frontend and the GPU see it. No translation tables are loaded yet: the
 * language is not used and uploads are left as they are. */
#ifndef QV_PLUGINS_TEXT_XLATE_H
#define QV_PLUGINS_TEXT_XLATE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the language (PSX_LANG, when set, wins) and loads the tables under
 * the root's "translations" folder; either text may be null. */
void text_xlate_init(const char *root, const char *language);
/* Switches the language, reloading the tables when it differs. */
void text_xlate_set_language(const char *language);

/* The debug report named by sub ("stats", ...) as one JSON value into out;
 * its length, or -1 when there is none. */
int text_xlate_debug_json(const char *sub, char *out, int capacity);

/* After a CPU-to-VRAM upload: patches the VRAM glyphs that intersect it. */
void text_xlate_vram_upload(int x, int y, int width, int height);

#ifdef __cplusplus
}
#endif
#endif
