// launcher/screens/settings_panels.h — the panels of the dashboard, the
// settings page and the controller page that edit the settings record: video
// (with the shader row and its preset scan), audio, system, saves, solar
// sensor, the player card and the controller configuration view. Each reads
// the model and changes it only through the model's operations; a row the
// host does not offer stays hidden. UI thread, inside a Dear ImGui frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"

// ---- Registry entries --------------------------------------------------------------------------

void panel_video_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_system_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_save_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);
// Whether the settings page's card of "video" or "audio" has rows of its own
// beyond the fixed ones (it then grows with them instead of a fixed height).
bool launcher_panel_has_offered_rows(const LauncherModel *model, const char *panel);

// ---- Video --------------------------------------------------------------------------------------

// The full layout is used when the host offers any of its selecting options.
bool video_full_layout(const LauncherModel *model);
bool video_any_offered(const LauncherModel *model);
void draw_display_controls(LauncherModel *model, const LauncherTheme *theme);
void row_fullscreen(LauncherModel *model, const LauncherTheme *theme);
void row_window_scale(LauncherModel *model, const LauncherTheme *theme);
void row_run_ahead(LauncherModel *model, const LauncherTheme *theme);
void draw_aspect_row(LauncherModel *model, const LauncherTheme *theme);

// ---- Shader row ---------------------------------------------------------------------------------

struct ShaderPresetEntry {
  std::string label;
  std::string path;  // components joined by "/"
};
// Rescans assets/shaders beside the program; the list is replaced whole.
void refresh_shader_presets(void);
// The same scan of another root (tests).
void refresh_shader_presets_in(const char *root);
// The folder the row scans and its Folder button creates and opens (null:
// assets/shaders beside the program), and what opens a folder's URL (null:
// the desktop, through SDL); tests point both elsewhere.
void shader_presets_set_root(const char *root, void (*open_url)(const char *url));
const std::vector<ShaderPresetEntry> &shader_presets(void);
// A relative path's label: no extension, "-", "/" and "_" as blanks, each word capitalised.
std::string shader_preset_label(const char *relative_path);
// Whether both name the same file, directly or with the stored path found beside the program.
bool shader_path_matches(const char *entry_path, const char *shader_path);
void draw_shader_row(LauncherModel *model, const LauncherTheme *theme);

// ---- Audio and system ----------------------------------------------------------------------------

bool audio_any_offered(const LauncherModel *model);
void draw_audio_controls(LauncherModel *model, const LauncherTheme *theme);
void draw_system_controls(LauncherModel *model, const LauncherTheme *theme);

// ---- Saves -------------------------------------------------------------------------------------

constexpr int kMemcardBlocks = 15;
// What one card slot shows: its name and the used blocks.
struct MemcardSlotView {
  char name[64];   // the file name (at most 39 characters) or "Memory Card N"
  char count[16];  // "%d / 15"
  uint16_t used_mask;
  int used;
  bool enabled;
};
MemcardSlotView memcard_slot_view(const LauncherModel *model, int slot);
// Cards side by side for an available width and the theme's spacing (1..slots).
int memcard_columns(float available, float spacing, int slots);
void draw_memcard_slot(LauncherModel *model, const LauncherTheme *theme, int slot);
void draw_save_row(LauncherModel *model, const LauncherTheme *theme);

// ---- Transfer pak -------------------------------------------------------------------------------

// One player's transfer pak in the pak panel: picture, cartridge, save and their buttons.
void pak_body_transfer(LauncherModel *model, const LauncherTheme *theme, int player);

// ---- Players and controllers ------------------------------------------------------------------

// The player card's picture: 0 generic, 1 analog, 2 digital.
int player_picture_kind(const LauncherModel *model, int player);
void draw_player_panel(LauncherModel *model, const LauncherTheme *theme, int player, float width);
void draw_controller_config_view(LauncherModel *model, const LauncherTheme *theme);
// The layout of both PlayStation binding tables: three columns of eight
// inputs, read down the columns; a table narrower than three of its columns
// reflows the same order into as many as fit (at least one).
extern const int kPsxGamepadBindOrder[24];
int psx_bind_table_columns(float available, float column_w);
// The deadzone slider's upper end: 50, or 100 once the value is above 50.
int deadzone_slider_max(int value);
// Whether input's slot (0 primary, 1 alternate) holds a key that some other
// slot of the player also holds: drawn in the warning colour. A d-pad
// direction and the left-stick direction on one key (as the default map
// drives both from the arrows) count like any other two inputs.
bool binding_duplicated(const LauncherModel *model, int player, int input, int slot);
// The names of the player's other inputs bound to the same text as input's
// slot, joined by ", " and cut at 159 bytes; empty when the text is unbound
// or unique.
std::string binding_duplicates(const LauncherModel *model, int player, int input, int slot);
