/* plugins/text_xlate.h — translation of the game's own text, as the
 * frontend, the dispatch trace, the GPU and the debug server reach it.
 *
 * Translation files are the TOML files in the game's "translations" folder;
 * PSX_LANG overrides the language, PSX_XLATE_CAPTURE=1 keeps an inventory of
 * the Japanese text the game passes around, PSX_XLATE_LE=1 writes
 * redirected copies low byte first and PSX_XLATE_ALLOW_NUL=1 lets records
 * holding control bytes be replaced. */
#ifndef QV_PLUGINS_TEXT_XLATE_H
#define QV_PLUGINS_TEXT_XLATE_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the language (PSX_LANG, when set, wins) and loads the tables under
 * the root's "translations" folder; either text may be null. Called once at
 * start-up. */
void text_xlate_init(const char *root, const char *language);
/* Switches the language at each boot, reloading the tables when it differs. */
void text_xlate_set_language(const char *language);

/* At every guest function dispatch: rewrites the text a0..a3 point at into
 * a translated copy below sp, and the labels and messages found in RAM. */
void text_xlate_on_dispatch(CPUState *cpu, uint32_t pc);

/* The report named by sub ("stats" when null; "reload", "vpatch", "glyph",
 * "todo", anything else lists all captured text) as JSON into out; returns
 * the characters written, 0 without a buffer. */
int text_xlate_debug_json(const char *sub, char *out, int capacity);

/* After a CPU-to-VRAM upload: applies the glyph patches lying inside it. */
void text_xlate_vram_upload(int x, int y, int width, int height);

#ifdef __cplusplus
}
#endif
#endif
