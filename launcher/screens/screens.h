// launcher/screens/screens.h — panels and pages of the launcher built on the
// model: the hotkeys, input, identity and transfer-pak panels with their
// file-picker completions, the input source list of a seat, the Assist Tools
// page and the labels of controller binding codes. Drawn with Dear ImGui on
// the launcher's UI thread inside a frame; they keep no state of their own.
#pragma once

#include <cstddef>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"

// ---- Panels ---------------------------------------------------------------------------------

// The hotkeys a panel shows: the profile's mask (0x7FF without a profile),
// the solar hotkeys (bits 11..13) when the host offers the solar sensor and
// "Open launcher" (bit 16) when it offers reopening the launcher.
unsigned hotkeys_shown_mask(const LauncherModel *model);
// Columns of the hotkeys table for a width: width / 280, 1..3.
int hotkeys_columns(float width);
// Transfer-pak cards per row: (width + gap) / (300 + gap), 1..cards.
int pak_cards_per_row(float width, float gap, int cards);
// The ports (at most 4) whose pak kind has a body, into ports; their number.
int pak_card_ports(const LauncherModel *model, int ports[4]);
// "PLAYER %d - %s" of the port and its kind's label, in capitals.
void pak_card_heading(const LauncherModel *model, int port, char *out, size_t size);

void draw_pak_card(LauncherModel *model, const LauncherTheme *theme, int port, float width);
void pak_kind_picker(LauncherModel *model, int port, float width);

// Completions of the file pickers: a null path (cancelled) changes nothing.
void picked_msu1_dir(LauncherModel *model, const char *path);
void picked_hdpack_dir(LauncherModel *model, const char *path);
void picked_shader(LauncherModel *model, const char *path);
void picked_memcard(LauncherModel *model, int slot, const char *path);
void picked_new_memcard(LauncherModel *model, int slot, const char *path);
void picked_sram_import(LauncherModel *model, const char *path);
void picked_tpak_rom(LauncherModel *model, int port, const char *path);
void picked_tpak_save(LauncherModel *model, int port, const char *path);

// ---- Input sources ----------------------------------------------------------------------------

constexpr int kSourceListMax = 32;
// One gamepad the source list offers.
struct SourceEntry {
  char guid[40];
  char label[64];
  int instance_id;
  bool connected;
};
// The gamepads of a seat's list for a profile other than "nes", in list
// order: remembered ("psx"), the seat's own ("psx"), then connected ones.
int source_entries(const LauncherModel *model, int player, SourceEntry *out, int max);
// Draws the items of a seat's source combo and applies a choice at once.
void draw_source_selectables(LauncherModel *model, int player);

// ---- Assist tools and binding labels -----------------------------------------------------------

// The short label of an SDL gamepad button ("select" for back, "l1" for the left shoulder).
const char *settings_pad_button_label(int button);
// The label of a controller binding code (at most 95 characters, then cut to
// size); the length written.
int settings_pad_label(int code, char *out, size_t size);
bool assist_pad_column_available(const LauncherModel *model);
// The button labels of host shortcut index (with their "###key" and "###pad"
// IDs): the key's name, the pad code's label ("select + ..." for a single
// input on the PlayStation) or "(unbound)", or the listening texts given.
// The hotkey entry whose chord is host shortcut index's key (the game
// description's assist_shortcut_hotkeys), or -1: the key is the settings
// record's.
int assist_shortcut_hotkey(const LauncherModel *model, int index);
// Whether a capture for a shortcut's key runs (its own, or its hotkey's).
bool assist_shortcut_key_listening(const LauncherModel *model);
struct AssistShortcutLabels {
  char key[128], pad[128];
  bool key_listening, pad_listening;
};
AssistShortcutLabels assist_shortcut_labels(const LauncherModel *model, int index, const char *key_listening,
                                           const char *pad_listening);
// One row of a shortcut table (action, key and, with pad_column, pad
// button); a pressed button starts that binding's capture.
typedef bool (*AssistCaptureButton)(const LauncherTheme *theme, const char *label, bool listening);
void assist_shortcut_row(LauncherModel *model, const LauncherTheme *theme, int index, bool pad_column,
                         const char *key_listening, const char *pad_listening, AssistCaptureButton button);
void draw_assist_pad_chord_hint(const LauncherModel *model, const LauncherTheme *theme);
void draw_assist_tools(LauncherModel *model, const LauncherTheme *theme);

// ---- Registry rows built here ------------------------------------------------------------------

void panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_input_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_identity_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_tpak_draw(LauncherModel *model, const LauncherTheme *theme);
extern "C" {
int avail_identity(const LauncherModel *model);
int avail_save(const LauncherModel *model);
int avail_tpak(const LauncherModel *model);
int avail_input(const LauncherModel *model);
int avail_system(const LauncherModel *model);
int avail_solar(const LauncherModel *model);
}
