// launcher/launcher_records.cpp — the named themes: the colours of each
// console family and the metrics every theme shares.
#include "launcher/launcher_records.h"

#include <cctype>

namespace {

enum ThemeId { kDefault, kPlayStation, kGba, kGbc, kGb, kGenesis, kNds, kN64, kNes, kThemeCount };

// Colours 0..12 of each theme as red, green, blue (alpha 1); colours 13..16
// are the same in every theme. One column per theme in ThemeId order.
struct Rgb {
  float r, g, b;
};
constexpr Rgb kColours[13][kThemeCount] = {
    // 0 window background
    {{0.039f, 0.051f, 0.086f}, {0.039f, 0.047f, 0.078f}, {0.047f, 0.043f, 0.09f}, {0.055f, 0.039f, 0.063f},
     {0.043f, 0.055f, 0.031f}, {0.035f, 0.047f, 0.075f}, {0.035f, 0.043f, 0.055f}, {0.075f, 0.078f, 0.086f},
     {0.051f, 0.055f, 0.063f}},
    // 1 raised background
    {{0.071f, 0.09f, 0.145f}, {0.063f, 0.078f, 0.122f}, {0.082f, 0.075f, 0.145f}, {0.09f, 0.063f, 0.102f},
     {0.071f, 0.09f, 0.051f}, {0.059f, 0.082f, 0.129f}, {0.059f, 0.071f, 0.086f}, {0.106f, 0.11f, 0.122f},
     {0.086f, 0.094f, 0.106f}},
    // 2 panel and child background
    {{0.078f, 0.102f, 0.157f}, {0.071f, 0.094f, 0.149f}, {0.094f, 0.086f, 0.165f}, {0.102f, 0.071f, 0.114f},
     {0.082f, 0.102f, 0.059f}, {0.067f, 0.094f, 0.149f}, {0.075f, 0.086f, 0.102f}, {0.098f, 0.102f, 0.114f},
     {0.098f, 0.106f, 0.118f}},
    // 3 header hovered
    {{0.125f, 0.165f, 0.243f}, {0.11f, 0.153f, 0.251f}, {0.145f, 0.133f, 0.247f}, {0.157f, 0.106f, 0.176f},
     {0.122f, 0.153f, 0.086f}, {0.106f, 0.153f, 0.235f}, {0.114f, 0.133f, 0.157f}, {0.145f, 0.153f, 0.169f},
     {0.149f, 0.161f, 0.18f}},
    // 4 button, empty card block
    {{0.106f, 0.137f, 0.208f}, {0.086f, 0.114f, 0.18f}, {0.118f, 0.11f, 0.2f}, {0.129f, 0.09f, 0.145f},
     {0.098f, 0.125f, 0.071f}, {0.082f, 0.114f, 0.176f}, {0.094f, 0.11f, 0.129f}, {0.125f, 0.129f, 0.145f},
     {0.125f, 0.137f, 0.153f}},
    // 5 header, button hovered
    {{0.145f, 0.188f, 0.278f}, {0.129f, 0.176f, 0.271f}, {0.161f, 0.149f, 0.271f}, {0.18f, 0.125f, 0.204f},
     {0.141f, 0.176f, 0.098f}, {0.122f, 0.173f, 0.263f}, {0.133f, 0.165f, 0.192f}, {0.176f, 0.184f, 0.204f},
     {0.173f, 0.188f, 0.212f}},
    // 6 border, block outline
    {{0.169f, 0.208f, 0.314f}, {0.157f, 0.196f, 0.282f}, {0.204f, 0.188f, 0.325f}, {0.235f, 0.161f, 0.263f},
     {0.18f, 0.22f, 0.125f}, {0.149f, 0.204f, 0.298f}, {0.204f, 0.235f, 0.267f}, {0.204f, 0.212f, 0.235f},
     {0.2f, 0.216f, 0.239f}},
    // 7 strong accent (card name, used block)
    {{0.604f, 0.361f, 1}, {0.18f, 0.49f, 1}, {0.463f, 0.427f, 0.945f}, {0.859f, 0.239f, 0.616f},
     {0.545f, 0.675f, 0.059f}, {0.09f, 0.635f, 0.902f}, {0.078f, 0.788f, 0.886f}, {0.878f, 0.227f, 0.184f},
     {0.898f, 0.196f, 0.153f}},
    // 8 header and button active
    {{0.431f, 0.247f, 0.812f}, {0.102f, 0.353f, 0.839f}, {0.325f, 0.29f, 0.741f}, {0.643f, 0.157f, 0.451f},
     {0.376f, 0.51f, 0.098f}, {0.055f, 0.451f, 0.702f}, {0.047f, 0.553f, 0.667f}, {0.686f, 0.145f, 0.114f},
     {0.659f, 0.118f, 0.09f}},
    // 9 text on the accent
    {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0.043f, 0.055f, 0.031f}, {1, 1, 1}, {0.02f, 0.043f, 0.055f},
     {1, 1, 1}, {1, 1, 1}},
    // 10 accent (titles, selected value, status, toast border)
    {{0.604f, 0.361f, 1}, {0.18f, 0.49f, 1}, {0.463f, 0.427f, 0.945f}, {0.604f, 0.361f, 1}, {0.604f, 0.361f, 1},
     {0.09f, 0.635f, 0.902f}, {0.329f, 0.573f, 0.929f}, {0.204f, 0.451f, 0.878f}, {0.898f, 0.196f, 0.153f}},
    // 11 primary text
    {{0.925f, 0.933f, 0.965f}, {0.91f, 0.925f, 0.961f}, {0.922f, 0.918f, 0.957f}, {0.937f, 0.918f, 0.945f},
     {0.914f, 0.929f, 0.878f}, {0.914f, 0.929f, 0.961f}, {0.925f, 0.941f, 0.957f}, {0.929f, 0.933f, 0.945f},
     {0.925f, 0.925f, 0.933f}},
    // 12 secondary text and labels
    {{0.529f, 0.565f, 0.659f}, {0.494f, 0.541f, 0.639f}, {0.525f, 0.51f, 0.647f}, {0.596f, 0.541f, 0.62f},
     {0.545f, 0.573f, 0.475f}, {0.498f, 0.545f, 0.643f}, {0.557f, 0.596f, 0.639f}, {0.541f, 0.557f, 0.596f},
     {0.541f, 0.557f, 0.588f}},
};
// The flag word: the themes whose launcher draws scanlines.
constexpr int32_t kScanlines[kThemeCount] = {1, 0, 0, 0, 0, 1, 0, 0, 1};

int up(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// Only as many characters as the rules name are looked at, so "Ps" is the
// PlayStation and "GBX" the Game Boy.
ThemeId theme_of(const char *name) {
  if (!name || !name[0]) return kDefault;
  const int a = up(name[0]), b = up(name[1]), c = b ? up(name[2]) : 0;
  if (a == 'P' && b == 'S') return kPlayStation;
  if (a == 'G' && b == 'B') return c == 'A' ? kGba : c == 'C' ? kGbc : kGb;
  if (a == 'G' && b == 'E') return kGenesis;
  if (a == 'N' && b == 'D' && c == 'S') return kNds;
  if (a == 'N' && name[1] == '6' && name[2] == '4') return kN64;
  if (a == 'N' && b == 'E' && c == 'S') return kNes;
  return kDefault;
}

}  // namespace

extern "C" LauncherTheme *launcher_theme_by_name(LauncherTheme *out, const char *name) {
  if (!out) return out;
  const ThemeId id = theme_of(name);
  LauncherColor *colours[] = {&out->bg,     &out->bg_raised, &out->panel,  &out->panel_raised, &out->control,
                              &out->control_hover, &out->border, &out->accent, &out->accent_dim, &out->on_accent,
                              &out->heading,   &out->text,      &out->text_muted};
  for (int i = 0; i < 13; ++i) {
    const Rgb &c = kColours[i][id];
    *colours[i] = {c.r, c.g, c.b, 1};
  }
  out->ok = {0.275f, 0.89f, 0.608f, 1};
  out->warn = {0.961f, 0.698f, 0.235f, 1};
  out->info = {0.22f, 0.882f, 0.902f, 1};
  out->scanline = {0, 0, 0, 0.18f};
  out->space_xs = 4;
  out->space_s = 8;
  out->space_m = 16;
  out->space_l = 24;
  out->radius_s = 6;
  out->radius_l = 14;
  out->row_h = 44;
  out->font_px = 18;
  out->button_h = 34;
  out->font_small_px = 13;
  out->stroke = 2.5f;
  out->scanlines_on = kScanlines[id];
  return out;
}

extern "C" LauncherTheme launcher_theme_for(const VelderLauncherCGameInfo *info) {
  LauncherTheme t;
  launcher_theme_by_name(&t, info ? info->profile_id : nullptr);
  return t;
}
