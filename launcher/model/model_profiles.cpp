// launcher/model/model_profiles.cpp — the console profiles. Only the
// PlayStation row is reached in this program; the others are picked only by
// their system names, which this program's host never gives.
#include "launcher/model/launcher_model.h"

#include <strings.h>

namespace {

// Profiles carry this array with its length, 24 here, so a button is known by its position.
// Inserting a name in the middle renumbers those after it.
const char *const kPsxButtons[] = {
    "Up",         "Down",         "Left",         "Right",         "Triangle",   "Circle",
    "Cross",      "Square",       "L1",           "L2",            "R1",         "R2",
    "L3",         "R3",           "Start",        "Select",        "L-Stick Up", "L-Stick Down",
    "L-Stick Left", "L-Stick Right", "R-Stick Up", "R-Stick Down", "R-Stick Left", "R-Stick Right"};
const char *const kSnesButtons[] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
const char *const kN64Buttons[] = {"Up",       "Down",       "Left",     "Right",    "A",       "B",
                                   "Z",        "L",          "R",        "Start",    "C-Up",    "C-Down",
                                   "C-Left",   "C-Right",    "Stick Up", "Stick Down", "Stick Left", "Stick Right"};
const char *const kGenesisButtons[] = {"Up", "Down", "Left", "Right", "A", "B", "C", "X", "Y", "Z", "Start", "Mode"};
// Shared by three rows: nes, gbc and gb. A change here reaches all of them.
const char *const kNesButtons[] = {"Up", "Down", "Left", "Right", "A", "B", "Start", "Select"};
const char *const kGbaButtons[] = {"Up", "Down", "Left", "Right", "A", "B", "L", "R", "Start", "Select"};
const char *const kNdsButtons[] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
const char *const kVbButtons[] = {"L-Up",  "L-Down",  "L-Left", "L-Right", "R-Up",  "R-Down", "R-Left",
                                  "R-Right", "A",     "B",      "L",       "R",     "Start",  "Select"};
const char *const kSmsButtons[] = {"Up", "Down", "Left", "Right", "1", "2", "Start", "Pause",
                                   "Up-Left", "Up-Right", "Down-Left", "Down-Right"};

// Only the genesis row has pad modes; elsewhere the pointer stays null and the count 0.
const LauncherPadModeRow kGenesisPadModes[] = {{3, "3-Button", 8}, {6, "6-Button", 12}};

// Panel lists carry no count in the profile, so the closing nullptr is what ends them and must
// stay last.
const char *const kPsxDashboard[] = {"game", "controller", "save", nullptr};
const char *const kPsxSettings[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char *const kCartDashboard[] = {"game", "controller", nullptr};
const char *const kCartSettings[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char *const kControllerPanels[] = {"controller_config", nullptr};

// Unlike the panel lists this one has no nullptr; its length travels in content_pattern_count.
// Keep it in step with the patterns spelled out in picker_filter_text.
const char *const kPsxPatterns[] = {"*.cue", "*.bin", "*.car", "*.chd"};

// Taking the array by reference keeps its full size visible to sizeof. A pointer would compile too
// but give the wrong count.
constexpr int kCount(const auto &array) { return static_cast<int>(sizeof array / sizeof array[0]); }

// Hotkeys 0 Fullscreen, 4 Fast-forward, 7 and 8 Volume, 9 FPS readout,
// 14 Rewind, 15 Save states menu, 17 Fast-forward toggle.
constexpr uint32_t kPsxHotkeys = 0x2C391;
// One bit per hotkey number: bits 0 to 10 and 14 to 17. That includes the whole PlayStation set
// and adds 1, 2, 3, 5, 6, 10 and 16.
constexpr uint32_t kCartHotkeys = 0x3C7FF;

// One dormant cartridge row: what differs between them is given, the rest is
// common.
constexpr LauncherSystemProfile cart(const char *id, const char *name, const char *const *buttons, int count,
                                     int players, const char *brand, int cells, int paks, int msu1) {
  // Zero-initialised, so whatever is not assigned below is null or 0: a cartridge row has no
  // memory cards, no content patterns and no analog or digital pad images.
  LauncherSystemProfile p{};
  p.id = id;
  p.system_name = name;
  // The bindings use the same identifier as the profile, so renaming a row's id renames both.
  p.binds_id = id;
  p.media_noun = "ROM";
  p.pad_buttons = buttons;
  p.pad_button_count = count;
  p.pad_image = "pad.tga";
  p.max_players = players;
  p.caps[kLauncherCapBindSlots] = 1;
  p.caps[1] = 1;
  // The last three arguments go straight into capability slots. The snes row passes 1, 0, 1:
  // widescreen cells and MSU-1 but no transfer pak.
  p.caps[kLauncherCapWidescreenCells] = cells;
  p.caps[kLauncherCapTransferPak] = paks;
  p.caps[kLauncherCapMsu1] = msu1;
  p.save_kind = kLauncherSaveBattery;
  p.hotkey_mask = kCartHotkeys;
  p.panels_dashboard = kCartDashboard;
  p.panels_settings = kCartSettings;
  p.panels_controller = kControllerPanels;
  p.brand_image = brand;
  return p;
}

// Built apart from cart() because it differs in media, saves, panels, hotkeys and nearly all
// capabilities.
constexpr LauncherSystemProfile psx() {
  LauncherSystemProfile p{};
  p.id = "psx";
  p.system_name = "PLAYSTATION";
  p.binds_id = "psx";
  p.media_noun = "Disc";
  p.pad_buttons = kPsxButtons;
  p.pad_button_count = kCount(kPsxButtons);
  p.pad_image = "pad.tga";
  p.pad_image_analog = "pad_analog.tga";
  p.pad_image_digital = "pad_digital.tga";
  p.max_players = 8;
  // Values are matched to capabilities by position alone, so this list must follow the order of
  // the kLauncherCap constants. Too many values do not compile, while missing ones at the end
  // silently become 0. A capability inserted in the middle of the constants needs its value
  // inserted at the same place here.
  const int32_t caps[kLauncherCapCount] = {2, 2, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
  for (int i = 0; i < kLauncherCapCount; ++i) p.caps[i] = caps[i];
  p.save_kind = kLauncherSaveMemcards;
  p.card_count = 2;
  p.media_kind = 1;
  p.hotkey_mask = kPsxHotkeys;
  p.panels_dashboard = kPsxDashboard;
  p.panels_settings = kPsxSettings;
  p.panels_controller = kControllerPanels;
  p.content_patterns = kPsxPatterns;
  p.content_pattern_count = kCount(kPsxPatterns);
  p.picker_filter_text = "PlayStation disc images (*.cue, *.bin, *.car, *.chd)";
  p.brand_image = "brand_psx.tga";
  return p;
}

// An ordinary cartridge row with the two pad modes added afterwards, since cart() has no parameter
// for them.
constexpr LauncherSystemProfile genesis() {
  LauncherSystemProfile p = cart("genesis", "SEGA GENESIS", kGenesisButtons, kCount(kGenesisButtons), 4,
                                 "brand_genesis.tga", 1, 0, 0);
  p.pad_modes = kGenesisPadModes;
  p.pad_mode_count = kCount(kGenesisPadModes);
  return p;
}

// Row order must match the enumeration below, because lookups index this array with its constants.
// Add a row and its constant at the same position, or names will reach the wrong console.
const LauncherSystemProfile kProfiles[] = {
    psx(),
    cart("snes", "SUPER NINTENDO", kSnesButtons, kCount(kSnesButtons), 2, nullptr, 1, 0, 1),
    cart("n64", "NINTENDO 64", kN64Buttons, kCount(kN64Buttons), 4, nullptr, 0, 1, 0),
    genesis(),
    cart("nes", "NINTENDO ENTERTAINMENT SYSTEM", kNesButtons, kCount(kNesButtons), 4, "brand_nes.tga", 1, 0, 0),
    cart("gba", "GAME BOY ADVANCE", kGbaButtons, kCount(kGbaButtons), 1, nullptr, 0, 0, 0),
    cart("gbc", "GAME BOY COLOR", kNesButtons, kCount(kNesButtons), 1, "brand_gbc.tga", 0, 0, 0),
    cart("gb", "GAME BOY", kNesButtons, kCount(kNesButtons), 1, "brand_gb.tga", 0, 0, 0),
    cart("nds", "NINTENDO DS", kNdsButtons, kCount(kNdsButtons), 1, "brand_nds.tga", 0, 0, 0),
    cart("vb", "VIRTUAL BOY", kVbButtons, kCount(kVbButtons), 4, nullptr, 0, 0, 0),
    cart("smsgg", "MASTER SYSTEM", kSmsButtons, kCount(kSmsButtons), 2, nullptr, 0, 0, 0),
};
enum { kPsx, kSnes, kN64, kGenesis, kNes, kGba, kGbc, kGb, kNds, kVb, kSmsgg };

// System names and the profile each picks; several names reach one profile.
struct NameRow {
  const char *name;
  // An index into kProfiles, given by one of the constants above.
  int profile;
};
// Profile ids are not names unless listed: "genesis" is found here, but "snes" and "psx" are not.
const NameRow kNames[] = {
    {"PLAYSTATION", kPsx},
    {"SUPER NINTENDO", kSnes},
    {"NINTENDO 64", kN64},
    {"SEGA GENESIS", kGenesis},
    {"genesis", kGenesis},
    {"GAME BOY ADVANCE", kGba},
    {"NINTENDO ENTERTAINMENT SYSTEM", kNes},
    {"nintendo", kNes},
    {"famicom", kNes},
    {"FAMICOM DISK SYSTEM", kNes},
    {"GAME BOY COLOR", kGbc},
    {"GAME BOY", kGb},
    {"NINTENDO DS", kNds},
    {"MASTER SYSTEM", kSmsgg},
    {"VIRTUAL BOY", kVb},
};

}  // namespace

extern "C" {

// The whole name must match, though letter case does not matter. An unknown or null name gives
// nullptr, so callers need a fallback. The result points into a constant table: it stays valid for
// the whole run and must not be freed.
const LauncherSystemProfile *launcher_profile_by_system_name(const char *system_name) {
  if (!system_name) return nullptr;
  for (const NameRow &row : kNames)
    if (strcasecmp(row.name, system_name) == 0) return &kProfiles[row.profile];
  return nullptr;
}

// Indexes the table directly, so unlike the lookup by name this cannot give null.
const LauncherSystemProfile *launcher_profile_psx(void) { return &kProfiles[kPsx]; }
const LauncherSystemProfile *launcher_profile_snes(void) { return &kProfiles[kSnes]; }

}  // extern "C"
