// launcher/runtime_ui/runtime_ui.h — the runtime settings menu: a drawing-free
// model of an in-game menu (sections, nested folders, items of five kinds, a
// selection, navigation by input codes, value stepping, two-press
// confirmation, a status line, a toast and backdrop settings), the standard
// item set built from a mask, and the software renderer into 32-bit pixels.
//
// The application owns the values: the model asks the descriptor's callbacks
// for every value it shows and hands every change back to them, so it never
// holds a copy of a setting. One model is used from one thread at a time; the
// callbacks run inside the model's calls on that thread. In this program the
// descriptors are the built-in in-game menu's (launcher/ingame/vui_psx.cpp,
// through the standard set) and the multi-disc game menu's
// (psx_runtime_menu_init in frontend/menu/fallback_menu.cpp).
#pragma once

#include <cstdint>

extern "C" {

// ---- Items and the creation descriptor ------------------------------------------------------

enum VelderRuntimeUiKind : uint32_t {
  kVelderUiToggle = 0,
  kVelderUiRange = 1,
  kVelderUiChoice = 2,
  kVelderUiAction = 3,
  kVelderUiText = 4,
};

// Input codes of velder_runtime_ui_handle_input.
enum VelderRuntimeUiInput : int {
  kVelderUiInputMenu = 0,  // open, or close
  kVelderUiInputBack = 1,
  kVelderUiInputUp = 2,
  kVelderUiInputDown = 3,
  kVelderUiInputLeft = 4,
  kVelderUiInputRight = 5,
  kVelderUiInputAccept = 6,
};

// One menu item; the application owns the array and the model keeps a pointer.
struct VelderRuntimeUiItem {
  const char *id;       // stable identifier ("graphics.fmv_filter"); callbacks dispatch on it
  const char *section;  // "Section" or "Section/Folder/..."; null or empty: "Settings"
  const char *label;
  const char *help;     // one line shown in the footer
  uint32_t kind;        // a VelderRuntimeUiKind
  int32_t min, max;
  int32_t step;         // range step; below 1 counts as 1
  const char *const *choice_labels;  // or null
  uint64_t choice_count;             // labels; 0: max - min + 1 choices
  const int32_t *choice_values;      // value of each label, or null (min, min + 1, ...)
};
// Providers hand arrays of these to the model: the layout is the interface.
static_assert(sizeof(VelderRuntimeUiItem) == 72, "a runtime menu item is 72 bytes");

struct VelderRuntimeUiDesc {
  const char *title;     // null shows "Settings"
  const char *subtitle;  // the application may rewrite the text it points to
  const VelderRuntimeUiItem *items;
  uint64_t item_count;   // 0 refuses creation
  void *user;            // first argument of every callback
  int (*get)(void *user, const VelderRuntimeUiItem *item, int *out);       // 0: no value
  int (*set)(void *user, const VelderRuntimeUiItem *item, int value);      // non-zero: accepted
  int (*action)(void *user, const VelderRuntimeUiItem *item);              // non-zero: done
  int (*enabled)(void *user, const VelderRuntimeUiItem *item);             // missing: always
  void (*changed)(void *user);                                             // after a value or text was stored
  void (*visibility)(void *user, int open);                                // the menu opened (1) or closed (0)
  int (*get_text)(void *user, const VelderRuntimeUiItem *item, char *buf, uint64_t size);
  int (*set_text)(void *user, const VelderRuntimeUiItem *item, const char *text);
  const char *profile;        // console profile id that picks the colours ("psx")
  const char *confirm_label;  // name of the accept control ("Enter / Cross")
  const char *back_label;     // name of the back control ("Esc / Circle")
  uint32_t style;             // style flags of the ImGui drawing
  uint8_t skip_disabled;      // bit 0: moving the selection skips disabled items
};

// ---- The model --------------------------------------------------------------------------------

constexpr int kVelderUiMaxDepth = 8;
constexpr int kVelderUiFolderSize = 192;  // 191 characters and a terminator
constexpr int kVelderUiStatusSize = 128;
constexpr int kVelderUiTextSize = 128;
constexpr int kVelderUiToastTitleSize = 96;
constexpr int kVelderUiToastBodySize = 320;
constexpr int kVelderUiStatusFrames = 180;  // status and confirmation prompts
constexpr int kVelderUiDoneFrames = 90;     // "Saved" and "Done"

// One heap block made by velder_runtime_ui_create. The renderers read it;
// everything else goes through the operations below.
struct VelderRuntimeUi {
  VelderRuntimeUiDesc desc;
  char **sections;  // distinct first components of the valid section paths, in order of first appearance
  uint64_t section_count;
  uint64_t section_index;  // the current section
  uint64_t row;            // the selected row of the current page
  int open;
  int in_section;  // 1 while a section's page is shown, 0 on the section list
  char folder[kVelderUiFolderSize];  // below the section, components joined by "/"; empty at the top
  uint64_t depth;                    // 0..8
  uint64_t row_stack[kVelderUiMaxDepth];  // the row of each page left by entering a folder
  int status_timer;  // frames
  float status_age;  // seconds, advanced by the ImGui drawing
  char status[kVelderUiStatusSize];
  // Handed over by the standard creator and freed with the model.
  VelderRuntimeUiItem *owned_items;
  const char **owned_view_labels;
  int32_t *owned_view_values;
  const char **confirm_prompts;  // one per item (of desc.items), or null
  const VelderRuntimeUiItem *pending_confirm;  // the action waiting for its second press
  int text_input;  // a text item is being edited
  char text[kVelderUiTextSize];
  float backdrop_dim;      // 0..1, initially 150/255
  float backdrop_opacity;  // 0..1, initially 1
  char toast_title[kVelderUiToastTitleSize];
  char toast_body[kVelderUiToastBodySize];
};

// One display row: an item, or (item null) a section or folder.
struct VelderRuntimeUiViewRow {
  const VelderRuntimeUiItem *item;
  char label[96];
  char value[96];
  int enabled;
};

// Null for a null descriptor, no items or an allocation failure.
VelderRuntimeUi *velder_runtime_ui_create(const VelderRuntimeUiDesc *desc);
// Calls visibility(0) first when open.
void velder_runtime_ui_destroy(VelderRuntimeUi *ui);
int velder_runtime_ui_is_open(const VelderRuntimeUi *ui);
// Back to the section list; opens (visibility(1)) when closed.
void velder_runtime_ui_open(VelderRuntimeUi *ui);
void velder_runtime_ui_close(VelderRuntimeUi *ui);
void velder_runtime_ui_enter_section(VelderRuntimeUi *ui, uint64_t index);
// Opens the menu on the section of exactly that name; 0 when there is none.
int velder_runtime_ui_open_section(VelderRuntimeUi *ui, const char *name);
void velder_runtime_ui_leave_section(VelderRuntimeUi *ui);
// Items whose section path is exactly the section's name.
uint64_t velder_runtime_ui_section_item_count(const VelderRuntimeUi *ui, uint64_t section);
const VelderRuntimeUiItem *velder_runtime_ui_section_item(const VelderRuntimeUi *ui, uint64_t section, uint64_t n);
// The entries of the current page: items of the page's own path, and one
// folder entry (item null, name copied into name_buf) at the place of the
// first item below each folder.
uint64_t velder_runtime_ui_page_entry_count(const VelderRuntimeUi *ui);
const VelderRuntimeUiItem *velder_runtime_ui_page_entry(const VelderRuntimeUi *ui, uint64_t index, char *name_buf,
                                                        uint64_t name_size);
int velder_runtime_ui_enter_folder(VelderRuntimeUi *ui, uint64_t row);
int velder_runtime_ui_leave_folder(VelderRuntimeUi *ui);
// The page path with " > " between components.
void velder_runtime_ui_page_title(const VelderRuntimeUi *ui, char *buf, uint64_t size);
int velder_runtime_ui_current_value(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, int *out);
// Steps, toggles, runs or edits the selected row; 1 when it acted.
int velder_runtime_ui_adjust_current(VelderRuntimeUi *ui, int direction, int accept, int repeat);
void velder_runtime_ui_current_text(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, char *buf,
                                    uint64_t size);
int velder_runtime_ui_commit_text(VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, const char *text);
int velder_runtime_ui_wants_text_input(const VelderRuntimeUi *ui);
void velder_runtime_ui_set_backdrop(VelderRuntimeUi *ui, float dim, float opacity);
void velder_runtime_ui_set_status(VelderRuntimeUi *ui, const char *text);
// The two-press check: 1 when this press confirms the pending item.
int velder_runtime_ui_confirm(VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, const char *prompt);
void velder_runtime_ui_set_toast(VelderRuntimeUi *ui, const char *title, const char *body);
int velder_runtime_ui_toast_visible(const VelderRuntimeUi *ui);
int velder_runtime_ui_item_enabled(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item);
// Navigation by input code; 1 when the input was used (an open menu takes
// every input).
int velder_runtime_ui_handle_input(VelderRuntimeUi *ui, int code, int pressed, int repeat);
uint64_t velder_runtime_ui_view_row_count(const VelderRuntimeUi *ui);
uint64_t velder_runtime_ui_view_selected_row(const VelderRuntimeUi *ui);
int velder_runtime_ui_view_row(const VelderRuntimeUi *ui, uint64_t index, VelderRuntimeUiViewRow *out);

// ---- The standard item set ------------------------------------------------------------------

// The catalogue's mask bits, in the order the items appear in the menu.
enum : uint64_t {
  kVelderStdFullscreen = 0x1,
  kVelderStdWindowScale = 0x2,
  kVelderStdViewMode = 0x4,
  kVelderStdWidescreenHud = 0x8,
  kVelderStdMenuLook = 0x80000,  // two items: game dimming and menu opacity
  kVelderStdIntegerScale = 0x10,
  kVelderStdLinearFilter = 0x20,
  kVelderStdTextureFilter = 0x40,
  kVelderStdFmvFilter = 0x10000,
  kVelderStdResolutionScale = 0x80,
  kVelderStdColorCorrection = 0x100,
  kVelderStdLcdGhosting = 0x200,
  kVelderStdAudio = 0x400,
  kVelderStdVolume = 0x800,
  kVelderStdResume = 0x1000,
  kVelderStdStateSlot = 0x200000,
  kVelderStdSaveState = 0x2000,
  kVelderStdLoadState = 0x4000,
  kVelderStdPauseInMenu = 0x100000,
  kVelderStdReset = 0x8000,
  kVelderStdReturnToLauncher = 0x20000,
  kVelderStdQuit = 0x40000,
};

// The fields of VelderRuntimeUiDesc in the same order (items and item count
// are ignored), then the catalogue's choices.
struct VelderRuntimeUiStandardDesc {
  VelderRuntimeUiDesc base;
  uint64_t mask;
  uint32_t view_modes;  // bit 1: the fixed widescreen view; bit 2: the adaptive view
  const char *view_native_label;    // null: "Native"
  const char *view_fixed_label;     // null: "16:9 fixed"
  const char *view_adaptive_label;  // null: "Adaptive"
  int window_scale_max;             // 0 or less: 8
  int resolution_scale_max;         // 0 or less: 8
  const VelderRuntimeUiItem *extra_items;  // appended after the catalogue's items
  uint64_t extra_count;
  int state_slot_count;  // 0 or less: 10
};

VelderRuntimeUi *velder_runtime_ui_create_standard(const VelderRuntimeUiStandardDesc *desc);

// ---- The software renderer ------------------------------------------------------------------

// Draws the menu (and its toast) into 0xAARRGGBB pixels with integer fills
// and the built-in 5 by 7 font; everything written is opaque. Nothing for a
// null model or buffer, a size below 1 or a stride below 4 x width.
void velder_runtime_ui_render_argb8888(VelderRuntimeUi *ui, uint32_t *pixels, int width, int height,
                                       int stride_bytes);
}
