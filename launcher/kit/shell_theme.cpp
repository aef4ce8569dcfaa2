// launcher/kit/shell_theme.cpp — see shell_theme.h.
//
// Index: assets; fonts and emoji sprites; style; widgets.
#include "launcher/kit/shell_theme.h"

#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "launcher/services/emoji.h"
#include "platform/fs.h"

// Debian's font packages (scripts/setup-deps): Lato, VL Gothic for
// Japanese, DejaVu Sans for the symbols and Symbola for monochrome emoji.
const char kFontBase[] = "assets/fonts/Lato-Regular.ttf";
const char kFontJapanese[] = "assets/fonts/VL-Gothic-Regular.ttf";
const char kFontSymbols[] = "assets/fonts/DejaVuSans.ttf";
const char kFontEmoji[] = "assets/fonts/Symbola_hint.ttf";

std::vector<EmojiSprite> g_emoji_sprites;
std::unordered_map<std::string, size_t> g_emoji_lookup = [] {
  std::unordered_map<std::string, size_t> map;
  map.max_load_factor(1.0f);
  return map;
}();
// Pixel size of the last sprite rendering; prepare_emoji_sprites renders again when the wanted
// size differs, and the initial 0 makes the first build do so.
int g_emoji_px = 0;
// prepare_emoji_sprites checks this total before a render and adds to it afterwards, so the last
// accepted sprite can carry it past kEmojiSpriteBudget.
size_t g_emoji_sprite_bytes = 0;
bool g_emoji_atlas_dirty = false;

namespace {

// Pairs of inclusive code points, ended by 0. This build's Dear ImGui has
// 16-bit glyph characters, so nothing above U+FFFF can be a glyph: the emoji
// ranges (U+1F300..U+1F9FF) and colour-emoji sprites at such code points
// are left out.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
#ifdef IMGUI_USE_WCHAR32
// These code points need a 32-bit ImWchar; they do not fit the 16-bit type.
const ImWchar kEmojiRanges[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};
#endif

// The largest font file taken (the Japanese and emoji fonts are a few MiB).
constexpr size_t kFontFileMax = size_t{64} << 20;

// Adds the font in the file at path, read whole through the reader of
// regular files (a FIFO in a font's place does not hold the launcher), to
// the atlas, which owns the bytes from then on. Null when it does not read
// or is no font.
ImFont *add_font_file(ImFontAtlas *atlas, const char *path, float size, const ImFontConfig &config,
                      const ImWchar *ranges) {
  std::string bytes;
  // The lower bound covers the tag read below and the upper one keeps the cast to int in range.
  if (!path || !path[0] || !qv::platform::read_regular_file(path, kFontFileMax, &bytes) || bytes.size() < 12 ||
      bytes.size() > static_cast<size_t>(INT32_MAX))
    return nullptr;
  // TrueType, OpenType or a collection: anything else would fail the whole
  // atlas when it is built.
  const std::string_view tag(bytes.data(), 4);
  // The first tag contains zero bytes, so it is built with an explicit length; as a plain C string
  // it would compare as empty.
  if (tag != std::string_view("\0\1\0\0", 4) && tag != "true" && tag != "OTTO" && tag != "ttcf") return nullptr;
  // The atlas releases font data with Dear ImGui's own allocator, so the bytes must come from
  // IM_ALLOC and cannot stay in the std::string.
  void *data = IM_ALLOC(bytes.size());
  std::memcpy(data, bytes.data(), bytes.size());
  ImFontConfig c = config;
  c.FontDataOwnedByAtlas = true;
  return atlas->AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), size, &c, ranges);
}

std::string slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Expects a name that has been through slashes, since it tests for "/" alone: "C:/x" is absolute,
// while "C:x" is not.
bool is_absolute(const std::string &name) {
  if (name.empty()) return false;
  if (name[0] == '/') return true;
  const unsigned char c = static_cast<unsigned char>(name[0]);
  return name.size() >= 3 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name[1] == ':' && name[2] == '/';
}

// Step 6 of the font build: re-render the sprites when the pixel size
// changed, then give every valid one a glyph rectangle of the base font.
void prepare_emoji_sprites(ImFontAtlas *atlas, ImFont *base, float font_px) {
  const int px = static_cast<int>(font_px + 0.5f);
  // At an unchanged size the pixels of the last rendering are reused, and only the rectangles
  // below are made anew.
  if (px != g_emoji_px) {
    g_emoji_px = px;
    g_emoji_sprite_bytes = 0;
    for (EmojiSprite &s : g_emoji_sprites) {
      s.rgba.clear();
      s.valid = false;
      // Past the budget the loop goes on without rendering, so the remaining sprites still lose
      // their old pixels and are marked invalid.
      if (g_emoji_sprite_bytes > kEmojiSpriteBudget) continue;
      VelderEmojiImage bitmap{};
      if (!velder_emoji_render(s.text.data(), s.text.size(), px, &bitmap)) continue;
      s.width = bitmap.width;
      s.height = bitmap.height;
      // The renderer's image is freed just below, so the sprite keeps its own copy of the pixels,
      // four bytes each.
      s.rgba.assign(bitmap.pixels, bitmap.pixels + static_cast<size_t>(bitmap.width) * bitmap.height * 4);
      s.valid = true;
      velder_emoji_free(&bitmap);
      g_emoji_sprite_bytes += s.rgba.size();
    }
  }
  for (EmojiSprite &s : g_emoji_sprites) {
    // The caller has cleared the atlas, so an index from the previous build must not survive, even
    // for a sprite skipped on the next line.
    s.rect_id = -1;
    if (!base || !s.valid || (sizeof(ImWchar) < 4 && s.code_point > 0xFFFF)) continue;
    // The glyph advances one pixel more than its width and is centred in the line: with font_px 18
    // and a height of 14 it starts 2 pixels down.
    s.rect_id = atlas->AddCustomRectFontGlyph(base, static_cast<ImWchar>(s.code_point), s.width, s.height,
                                              static_cast<float>(s.width + 1),
                                              ImVec2(0, (font_px - static_cast<float>(s.height)) / 2));
  }
}

// Step 7: the sprites' pixels into their packed rectangles.
void copy_emoji_sprites(ImFontAtlas *atlas) {
  const bool any = std::any_of(g_emoji_sprites.begin(), g_emoji_sprites.end(),
                               [](const EmojiSprite &s) { return s.rect_id >= 0; });
  if (!any) return;
  unsigned char *pixels = nullptr;
  int tw = 0, th = 0;
  // Yields the atlas's own RGBA buffer, so the writes below are part of what the renderer backend
  // later uploads.
  atlas->GetTexDataAsRGBA32(&pixels, &tw, &th);
  if (!pixels) return;
  for (const EmojiSprite &s : g_emoji_sprites) {
    if (s.rect_id < 0 || !s.valid) continue;
    const ImFontAtlasCustomRect *r = atlas->GetCustomRectByIndex(s.rect_id);
    // A rectangle that was not packed has no valid position, and writing at it would land outside
    // the texture.
    if (!r || !r->IsPacked()) continue;
    const int w = std::min<int>(s.width, r->Width), h = std::min<int>(s.height, r->Height);
    // Rows are copied one at a time because the strides differ: tw pixels in the atlas, s.width in
    // the sprite. In a 512 wide atlas, a rectangle at X 10, Y 20 starts at byte (20 * 512 + 10) *
    // 4 = 41000.
    for (int y = 0; y < h; ++y)
      std::memcpy(pixels + (static_cast<size_t>(r->Y + y) * tw + r->X) * 4, s.rgba.data() + static_cast<size_t>(y) * s.width * 4,
                  static_cast<size_t>(w) * 4);
  }
}

}  // namespace

// ---- Assets ---------------------------------------------------------------------------------

std::string asset_in(const char *base_path, const char *name) {
  const std::string n = slashes(name ? name : "");
  // An absolute name ignores the base path altogether.
  if (is_absolute(n)) return n;
  std::string base = slashes(base_path ? base_path : "");
  // "/opt/app" and "img/a.png" give "/opt/app/img/a.png". An empty base leaves the name relative,
  // and an empty name returns the base without an added slash.
  if (!base.empty() && !n.empty() && base.back() != '/') base += '/';
  return base + n;
}

std::string asset(const char *name) {
  // SDL allocates this string and the caller must free it. It is null on failure, and the path
  // then stays relative to the working directory.
  char *base = SDL_GetBasePath();
  std::string path = asset_in(base ? base : "", name);
  SDL_free(base);
  return path;
}

ImVec4 shell_color(const LauncherColor &c, float alpha_scale) { return ImVec4(c.r, c.g, c.b, c.a * alpha_scale); }

// ---- Fonts ---------------------------------------------------------------------------------

void apply_scale(const LauncherTheme *theme, float scale, const char *base_font, const char *japanese_font,
                 const char *symbol_font, const char *emoji_font) {
  static bool s_reported = false;
  // A named local, because t may refer to it until the function returns.
  const LauncherTheme fallback = launcher_theme_for(nullptr);
  const LauncherTheme &t = theme ? *theme : fallback;
  // Written as a negation so that NaN is replaced along with zero and negative values; scale is a
  // divisor further down.
  if (!(scale > 0.0f)) scale = 1.0f;
  ImGuiIO &io = ImGui::GetIO();
  ImFontAtlas *atlas = io.Fonts;
  // Removes the fonts and custom rectangles of the last build, which would otherwise pile up with
  // every change of scale.
  atlas->Clear();
  // This Dear ImGui has no rasteriser density: glyphs are rasterised at the
  // physical size and drawn at 1/scale, so the UI keeps logical units.
  const float size = t.font_px * scale;
  // A merging config adds its glyphs to the font added before it, so the base font has to be in
  // the atlas first, with merge off.
  auto config = [&](bool merge, bool snap) {
    ImFontConfig c;
    c.OversampleH = c.OversampleV = 2;
    c.SizePixels = size;
    c.MergeMode = merge;
    c.PixelSnapH = snap;
    return c;
  };
  ImFont *base = nullptr;
  base = add_font_file(atlas, base_font, size, config(false, false), kRanges);
  // The later fonts need something to merge into, so an unreadable base font is replaced by Dear
  // ImGui's built-in one.
  if (!base) {
    ImFontConfig c = config(false, false);
    base = atlas->AddFontDefault(&c);
  }
  // When merged fonts share a code point the earlier one keeps it, so the order of these calls
  // decides which font draws it. A font that fails to load is simply left out.
  add_font_file(atlas, japanese_font, size, config(true, false), atlas->GetGlyphRangesJapanese());
  add_font_file(atlas, symbol_font, size, config(true, true), kSymbolRanges);
#ifdef IMGUI_USE_WCHAR32
  add_font_file(atlas, emoji_font, size, config(true, true), kEmojiRanges);
#else
  (void)emoji_font;
#endif
  // The order is fixed: the sprites' rectangles must be reserved before Build packs the atlas, and
  // their pixels can be copied only once the packing has given them positions.
  prepare_emoji_sprites(atlas, base, t.font_px);
  atlas->Build();
  copy_emoji_sprites(atlas);
  io.FontGlobalScale = 1.0f / scale;
  g_emoji_atlas_dirty = false;
  if (!s_reported) {
    s_reported = true;
    std::fprintf(stderr, "[vui] color emoji backend: %s; flags: %s\n", velder_emoji_backend_name(),
                 velder_emoji_flags_available() ? "bundled sheet" : "provider");
  }
  // The backend still holds a texture of the old atlas, so it is replaced here. Before the backend
  // is set up there is nothing to replace.
  if (io.BackendRendererUserData) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  shell_style_from_theme(t, &ImGui::GetStyle());
}

// ---- Style ---------------------------------------------------------------------------------

void shell_style_from_theme(const LauncherTheme &t, ImGuiStyle *out) {
  // Starting from a new style and assigning it whole at the end means repeated calls do not build
  // on each other. Colour slots absent from the table keep their values from the dark preset.
  ImGuiStyle s;
  ImGui::StyleColorsDark(&s);
  s.WindowPadding = ImVec2(t.space_l, t.space_l);
  s.WindowRounding = s.ChildRounding = t.radius_l;
  s.FrameRounding = s.GrabRounding = t.radius_s;
  s.FramePadding = ImVec2(t.space_m, t.space_s);
  s.ItemSpacing = ImVec2(t.space_m, t.space_s);
  s.ChildBorderSize = s.FrameBorderSize = 1.0f;
  // Pointers to members let one static table serve whichever theme is passed in.
  struct Row {
    ImGuiCol slot;
    const LauncherColor LauncherTheme::*colour;
  };
  // This Dear ImGui has no link colour slot; its navigation highlight is the
  // focus ring.
  static const Row kRows[] = {
      {ImGuiCol_Text, &LauncherTheme::text},
      {ImGuiCol_TextDisabled, &LauncherTheme::text_muted},
      {ImGuiCol_WindowBg, &LauncherTheme::bg},
      {ImGuiCol_ChildBg, &LauncherTheme::panel},
      {ImGuiCol_PopupBg, &LauncherTheme::panel},
      {ImGuiCol_ScrollbarBg, &LauncherTheme::panel},
      {ImGuiCol_Border, &LauncherTheme::border},
      {ImGuiCol_Separator, &LauncherTheme::border},
      {ImGuiCol_ScrollbarGrab, &LauncherTheme::border},
      {ImGuiCol_FrameBg, &LauncherTheme::control},
      {ImGuiCol_Button, &LauncherTheme::control},
      {ImGuiCol_FrameBgHovered, &LauncherTheme::control_hover},
      {ImGuiCol_FrameBgActive, &LauncherTheme::control_hover},
      {ImGuiCol_ButtonHovered, &LauncherTheme::control_hover},
      {ImGuiCol_Header, &LauncherTheme::control_hover},
      {ImGuiCol_HeaderHovered, &LauncherTheme::control_hover},
      {ImGuiCol_ScrollbarGrabHovered, &LauncherTheme::control_hover},
      {ImGuiCol_CheckMark, &LauncherTheme::accent},
      {ImGuiCol_ButtonActive, &LauncherTheme::accent},
      {ImGuiCol_HeaderActive, &LauncherTheme::accent},
      {ImGuiCol_NavHighlight, &LauncherTheme::info},
  };
  for (const Row &r : kRows) s.Colors[r.slot] = shell_color(t.*r.colour);
  *out = s;
}

// ---- Widgets -------------------------------------------------------------------------------

bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool arrow) {
  const LauncherTheme fallback = launcher_theme_for(nullptr);
  const LauncherTheme &t = g_th ? *g_th : fallback;
  // Drawn inside the disabled block, a disabled button is the same button
  // seen through the style's disabled alpha, and never hovered.
  if (!enabled) ImGui::BeginDisabled();
  // This supplies the id, the layout space, the click and the focus; everything visible is painted
  // afterwards over its rectangle.
  const bool pressed = ImGui::InvisibleButton(id, size);
  const bool hovered = enabled && ImGui::IsItemHovered();
  const bool focused = ImGui::IsItemFocused();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList *draw = ImGui::GetWindowDrawList();
  const float r = t.radius_s, g = hovered ? 0.16f : 0.10f;
  // The glow is six stacked rectangles, widest first. Unhovered, n = 6 reaches 12 pixels out at an
  // alpha of about 0.017 and n = 1 reaches 2 pixels at 0.10, so the overlap grows denser towards
  // the button. It is drawn outside the item's rectangle and takes no layout space.
  for (int n = 6; n >= 1; --n) {
    const float grow = 2.0f * n;
    draw->AddRectFilled(ImVec2(a.x - grow, a.y - grow), ImVec2(b.x + grow, b.y + grow),
                        ImGui::GetColorU32(shell_color(t.accent, (7 - n) * g / 6)), r + grow);
  }
  draw->AddRectFilled(a, b, ImGui::GetColorU32(shell_color(t.accent_dim)), r);
  draw->PushClipRect(a, b, true);
  // Multi-colour rectangles have no rounding, so the gradient is inset by half the radius at top
  // and bottom, where the rounded fill beneath shows through.
  draw->AddRectFilledMultiColor(ImVec2(a.x, a.y + r * 0.5f), ImVec2(b.x, b.y - r * 0.5f),
                                ImGui::GetColorU32(shell_color(t.accent)), ImGui::GetColorU32(shell_color(t.accent)),
                                ImGui::GetColorU32(shell_color(t.accent_dim)),
                                ImGui::GetColorU32(shell_color(t.accent_dim)));
  draw->PopClipRect();
  draw->AddRect(a, b, ImGui::GetColorU32(shell_color(t.accent, hovered ? 0.9f : 0.5f)), r, 0, 1.0f);
  if (focused)
    draw->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), ImGui::GetColorU32(shell_color(t.info)), r + 2,
                  0, t.stroke);
  // The true argument leaves out the part of the label from "##" on, which matches where the drawn
  // text is cut below, so the centring measures what is shown.
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  // 21 is the 11 pixel arrow plus a gap of 10, the same step x takes after the arrow. In a button
  // 200 wide, a text 79 wide makes a group of 100: the arrow starts 50 in and the text 71 in.
  const float group = text.x + (arrow ? 21.0f : 0.0f);
  float x = a.x + (size.x - group) / 2;
  const float mid = (a.y + b.y) / 2;
  const ImU32 on = ImGui::GetColorU32(shell_color(t.on_accent));
  if (arrow) {
    const float half = 11.0f * 0.55f;
    draw->AddTriangleFilled(ImVec2(x, mid - half), ImVec2(x + 11.0f, mid), ImVec2(x, mid + half), on);
    x += 21.0f;
  }
  // Without "##" this is null, and AddText then draws up to the terminator.
  const char *end = std::strstr(label, "##");
  draw->AddText(ImVec2(x, mid - text.y / 2), on, label, end);
  if (!enabled) ImGui::EndDisabled();
  return enabled && pressed;
}

void elide_left(const char *text, float max_width, char *out, size_t out_size) {
  if (!out || !out_size) return;
  const char *t = text ? text : "";
  if (ImGui::CalcTextSize(t).x <= max_width) {
    std::snprintf(out, out_size, "%s", t);
    return;
  }
  static const char kEllipsis[] = "\xE2\x80\xA6";
  char scratch[320];
  // Each pass drops one more leading character, so the first tail that fits is also the longest.
  for (const char *rest = t + 1; *rest; ++rest) {
    // A tail never starts inside a UTF-8 sequence.
    if ((static_cast<unsigned char>(*rest) & 0xC0) == 0x80) continue;
    std::snprintf(scratch, sizeof scratch, "%s%s", kEllipsis, rest);
    if (ImGui::CalcTextSize(scratch).x <= max_width) {
      std::snprintf(out, out_size, "%s", scratch);
      return;
    }
  }
  // Not even the last character fitted, so the ellipsis stands alone, whatever its own width.
  std::snprintf(out, out_size, "%s", kEllipsis);
}

void image_fit(const LauncherTexture &texture, float max_w, float max_h) {
  // An image that is not loaded still takes up the whole box, so the layout around it holds.
  if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) {
    ImGui::Dummy(ImVec2(max_w, max_h));
    return;
  }
  // The smaller ratio fits both sides and keeps the proportions: 200 by 100 in a 100 by 100 box
  // gives 0.5, so 100 by 50. A small image is enlarged in the same way.
  const float s = std::min(max_w / texture.width, max_h / texture.height);
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture.id)),
               ImVec2(texture.width * s, texture.height * s), ImVec2(0, 0), ImVec2(1, 1));
}

// ---- Restoring emoji in display text ---------------------------------------------------------

void emoji_restore(const char *text, char out[kEmojiRestoreSize]) {
  size_t used = 0;
  // Copies a piece whole or not at all, so an emoji sequence is not cut in the middle, and keeps
  // one byte free for the terminator.
  const auto put = [&](const char *bytes, size_t n) {
    if (used + n > kEmojiRestoreSize - 1) return false;
    std::memcpy(out + used, bytes, n);
    used += n;
    return true;
  };
  const size_t length = text ? std::strlen(text) : 0;
  for (size_t i = 0; i < length;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // The sequence length comes from the lead byte; 0 marks a stray continuation byte or an
    // invalid lead.
    const size_t lead = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // An invalid byte, or a sequence cut off by the end of the text, is passed on as a single
    // byte, so the loop always advances.
    size_t n = lead && lead <= length - i ? lead : 1;
    const char *piece = text + i;
    size_t piece_n = n;
    if (lead == 4 && n == 4) {
      const auto *p = reinterpret_cast<const unsigned char *>(piece);
      // The payload bits of the four bytes are joined: F0 9F 98 80 gives 0x1F000 | 0x600 =
      // 0x1F600.
      const unsigned cp = (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
      // A sprite's index is its distance from kEmojiSpriteBase. The lower bound is tested first
      // because the unsigned subtraction would wrap; a code point with no sprite is copied
      // unchanged.
      if (cp >= kEmojiSpriteBase && cp - kEmojiSpriteBase < g_emoji_sprites.size()) {
        const std::string &sequence = g_emoji_sprites[cp - kEmojiSpriteBase].text;
        piece = sequence.data();
        piece_n = sequence.size();
      }
    }
    // Stops at the first piece that does not fit instead of trying shorter ones after it, so the
    // result is a prefix of the restored text.
    if (!put(piece, piece_n)) break;
    // Moves on by the bytes read, which can differ from the number written when a sprite was
    // replaced by its sequence.
    i += n;
  }
  out[used] = '\0';
}
