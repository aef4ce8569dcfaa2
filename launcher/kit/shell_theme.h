// launcher/kit/shell_theme.h — the shell's presentation services: asset
// paths beside the executable, the fonts and Dear ImGui style built from the
// theme for the current UI scale, the colour-emoji sprites the font atlas
// carries, and three widgets the pages share (the glowing PLAY button, a
// path shortened from the left, an image fitted into a box). UI thread,
// inside a Dear ImGui context.
#pragma once

#include <imgui.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/launcher_records.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_widgets.h"

// The fonts the window loop names, relative to the executable's folder. The
// base and symbol fonts come from Debian's font packages (copied by the
// build); the Japanese and monochrome-emoji fonts are not shipped, so their
// glyphs show Dear ImGui's fallback character.
extern const char kFontBase[], kFontJapanese[], kFontSymbols[], kFontEmoji[];

// One colour-emoji sprite: drawn as a glyph of the base font at code_point.
struct EmojiSprite {
  std::string text;
  unsigned code_point;
  int width, height;
  std::vector<unsigned char> rgba;
  bool valid;
  int rect_id;  // the atlas's custom rectangle, -1 when none
};
extern std::vector<EmojiSprite> g_emoji_sprites;
// Displayed text carries sprite k as the private-use code point U+F0000 + k.
constexpr unsigned kEmojiSpriteBase = 0xF0000;
constexpr size_t kEmojiRestoreSize = 1024;
// Copies display text into out with every sprite code point turned back
// into its emoji sequence; stops before a piece that does not fit in 1,023
// bytes and always terminates out.
void emoji_restore(const char *text, char out[kEmojiRestoreSize]);
extern std::unordered_map<std::string, size_t> g_emoji_lookup;
extern int g_emoji_px;
extern size_t g_emoji_sprite_bytes;
extern bool g_emoji_atlas_dirty;
constexpr size_t kEmojiSpriteBudget = 8388607;  // pixel bytes before rendering stops

// The file name beside the executable: backslashes become slashes; an
// absolute name ("/x", "\x", "C:/x", "C:\x") is returned as it is.
std::string asset(const char *name);
// The same rules with the executable's folder given (tests).
std::string asset_in(const char *base_path, const char *name);
// Rebuilds the font atlas for the scale (0 or less counts as 1), its
// OpenGL texture (when a renderer backend is up) and the style.
void apply_scale(const LauncherTheme *theme, float scale, const char *base_font, const char *japanese_font,
                 const char *symbol_font, const char *emoji_font);
// The Dear ImGui style of the theme, whole (dark style underneath).
void shell_style_from_theme(const LauncherTheme &theme, ImGuiStyle *style);
// The large call-to-action button; true only when enabled and pressed.
bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool arrow);
// text shortened from the left with "…" until it fits max_width.
void elide_left(const char *text, float max_width, char *out, size_t out_size);
// The texture at min(max_w / w, max_h / h) scale, or an empty box of the maximum size.
void image_fit(const LauncherTexture &texture, float max_w, float max_h);
ImVec4 shell_color(const LauncherColor &c, float alpha_scale = 1.0f);
