// plugins/kesto/kesto_ja_builtin.cpp — the built-in Japanese text data as
// the plugin takes it.
#include "plugins/kesto/kesto_ja_builtin.h"

#include "plugins/kesto/kesto_ja_data.h"

namespace qv::plugins::kesto {

JaData ja_data_builtin() {
  JaData data;
  data.font_pixels.assign(kesto_ja_font_pixels, kesto_ja_font_pixels + size_t(kJaFontWidth) * kJaFontHeight);
  if (!ja_read_glyphs(kesto_ja_glyphs, kesto_ja_glyph_count, &data.glyphs, nullptr)) data.glyphs.clear();
  // The two text images are the retail game's own Japanese text, which this
  // tree cannot author (it has no retail disc), so none are built in and
  // these stay empty: the plugin takes images in the same formats from its
  // package's "text_data" file instead, and says "no data" without one.
  if (kesto_ja_text_main) data.text_main.assign(kesto_ja_text_main, kesto_ja_text_main + kesto_ja_text_main_size);
  if (kesto_ja_text_level4)
    data.text_level4.assign(kesto_ja_text_level4, kesto_ja_text_level4 + kesto_ja_text_level4_size);
  return data;
}

}  // namespace qv::plugins::kesto
