// launcher/launcher_records.cpp — the themes: the colours of each console
// family and the metrics every theme shares.
#include "launcher/launcher_records.h"

#include <strings.h>

#include <cstring>

namespace {

// Colours 1..13 and the scanline switch of one console family.
struct ThemeColours {
  LauncherColor c[13];
  int32_t scanlines_on;
};

constexpr ThemeColours kPlayStation = {{{0.039f, 0.047f, 0.078f, 1},
                                        {0.063f, 0.078f, 0.122f, 1},
                                        {0.071f, 0.094f, 0.149f, 1},
                                        {0.110f, 0.153f, 0.251f, 1},
                                        {0.086f, 0.114f, 0.180f, 1},
                                        {0.129f, 0.176f, 0.271f, 1},
                                        {0.157f, 0.196f, 0.282f, 1},
                                        {0.180f, 0.490f, 1.000f, 1},
                                        {0.102f, 0.353f, 0.839f, 1},
                                        {1, 1, 1, 1},
                                        {0.180f, 0.490f, 1.000f, 1},
                                        {0.910f, 0.925f, 0.961f, 1},
                                        {0.494f, 0.541f, 0.639f, 1}},
                                       0};

// The dormant consoles: the PlayStation surfaces with the family's accent.
constexpr ThemeColours with_accent(LauncherColor accent, LauncherColor dim, int32_t scanlines) {
  ThemeColours t = kPlayStation;
  t.c[7] = t.c[10] = accent;
  t.c[8] = dim;
  t.scanlines_on = scanlines;
  return t;
}

constexpr ThemeColours kGameBoyAdvance = with_accent({0.431f, 0.337f, 0.859f, 1}, {0.314f, 0.231f, 0.690f, 1}, 0);
constexpr ThemeColours kGameBoyColor = with_accent({0.851f, 0.216f, 0.518f, 1}, {0.667f, 0.153f, 0.404f, 1}, 0);
constexpr ThemeColours kGameBoy = with_accent({0.545f, 0.675f, 0.059f, 1}, {0.420f, 0.525f, 0.047f, 1}, 1);
constexpr ThemeColours kGenesis = with_accent({0.863f, 0.196f, 0.196f, 1}, {0.667f, 0.141f, 0.141f, 1}, 1);
constexpr ThemeColours kNintendoDs = with_accent({0.596f, 0.624f, 0.671f, 1}, {0.447f, 0.471f, 0.514f, 1}, 0);
constexpr ThemeColours kNintendo64 = with_accent({0.118f, 0.647f, 0.294f, 1}, {0.086f, 0.494f, 0.224f, 1}, 0);
constexpr ThemeColours kNes = with_accent({0.800f, 0.110f, 0.110f, 1}, {0.620f, 0.086f, 0.086f, 1}, 1);
constexpr ThemeColours kGeneric = with_accent({0.549f, 0.361f, 0.965f, 1}, {0.404f, 0.251f, 0.780f, 1}, 0);

bool starts_ci(const char *text, const char *prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

const ThemeColours &colours_for(const VelderLauncherCGameInfo *info) {
  const char *id = info && info->profile_id ? info->profile_id : "";
  if (starts_ci(id, "PS")) return kPlayStation;
  if (starts_ci(id, "GBA")) return kGameBoyAdvance;
  if (starts_ci(id, "GBC")) return kGameBoyColor;
  if (starts_ci(id, "GB")) return kGameBoy;
  if (starts_ci(id, "GE")) return kGenesis;
  if (starts_ci(id, "NDS")) return kNintendoDs;
  if (starts_ci(id, "N64")) return kNintendo64;
  if (starts_ci(id, "NES")) return kNes;
  return kGeneric;
}

}  // namespace

extern "C" LauncherTheme launcher_theme_for(const VelderLauncherCGameInfo *info) {
  const ThemeColours &c = colours_for(info);
  LauncherTheme t;
  LauncherColor *first[] = {&t.bg,     &t.bg_raised, &t.panel,      &t.panel_raised, &t.control,
                            &t.control_hover, &t.border, &t.accent, &t.accent_dim, &t.on_accent,
                            &t.link,   &t.text,      &t.text_dim};
  for (int i = 0; i < 13; ++i) *first[i] = c.c[i];
  t.good = {0.275f, 0.890f, 0.608f, 1};
  t.warn = {0.961f, 0.698f, 0.235f, 1};
  t.focus = {0.220f, 0.882f, 0.902f, 1};
  t.shadow = {0, 0, 0, 0.18f};
  t.space_xs = 4;
  t.space_s = 8;
  t.space_m = 16;
  t.space_l = 24;
  t.radius_s = 6;
  t.radius_l = 14;
  t.row_h = 44;
  t.font_px = 18;
  t.button_h = 34;
  t.font_small_px = 13;
  t.stroke = 2.5f;
  t.scanlines_on = c.scanlines_on;
  return t;
}
