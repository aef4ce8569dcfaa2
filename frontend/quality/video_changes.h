// frontend/quality/video_changes.h — the live video settings record the in-game
// menu edits, and what a change of it needs: which parts the running game
// can take at once and which need a relaunch. It sits in quality/, below the
// menu and the video subfolder, because a preset's live edit compares two of
// these records (quality_choice.h).
#pragma once

#include <string_view>

extern "C" {

// Fourteen ints, in this order (the in-game menu and the debug server share
// the layout).
struct PsxHostVideoSettings {
  int fullscreen;           // 0 windowed, 1 borderless fullscreen, 2 exclusive fullscreen
  int texture_filter;       // 0..3
  int fmv_filter;           // the OpenGL renderer's code
  int scanlines;            // 0 or 1
  int scanline_strength;    // percent, 0..100
  int antialiasing;         // 0 or 1
  int dynamic_resolution;   // 0 or 1
  int frame_generation;     // 0 or 1
  int renderer;             // 0 software, 1 OpenGL, 2 Vulkan
  int internal_resolution;  // 1 native, -1 match display, 2..8640 lines; 0 in a request: unchanged
  int internal_scale;       // integer factor
  int render_thread;        // 0 or 1
  int present_thread;       // 0 or 1
  int supersampling;        // thousandths, 1000 (off) to 4000
};

enum {
  kVideoLiveFullscreen = 0x01,
  kVideoLiveTextureFilter = 0x02,
  kVideoLiveFmvFilter = 0x04,
  kVideoLiveScanlines = 0x08,  // on/off or strength
  kVideoLiveAntialiasing = 0x10,
  kVideoLiveDynamicResolution = 0x20,
  kVideoLiveFrameGeneration = 0x40,
  kVideoLiveResolution = 0x80,  // internal resolution or supersampling
};
enum {
  kVideoRestartRenderer = 0x1,
  kVideoRestartScale = 0x2,    // the internal scale (and resolution when it cannot change live)
  kVideoRestartThreads = 0x4,  // render or present thread
  kVideoRestartNetplayRefused = 0x8,  // psx_video_apply_live: netplay refused live changes
};

// The live mask between two records; 0 when either is missing.
int psx_host_video_live_changes(const PsxHostVideoSettings *current, const PsxHostVideoSettings *requested);
// The restart mask of a request against the current settings: renderer,
// window scale and threads; 0 when either is missing.
int psx_host_video_restart_bits(const PsxHostVideoSettings *current, const PsxHostVideoSettings *requested);
// The restart mask of a request against the reference; a changed internal
// resolution or supersampling counts only when live_resolution_possible is 0.
int psx_host_video_restart_bits_backend(const PsxHostVideoSettings *reference, const PsxHostVideoSettings *requested,
                                        int live_resolution_possible);
}

// The setting each field of the record shows, in the record's order, in its
// settings row's menu unit (config/settings_table.h). Every reader and writer
// of the record walks this list; the frontend puts the window's mode and the
// scale the session started with in afterwards.
struct PsxHostVideoField {
  int PsxHostVideoSettings::*field;
  const char *setting;
};
inline constexpr PsxHostVideoField kPsxHostVideoFields[] = {
    {&PsxHostVideoSettings::fullscreen, "fullscreen"},
    {&PsxHostVideoSettings::texture_filter, "texture_filtering"},
    {&PsxHostVideoSettings::fmv_filter, "fmv_filter"},
    {&PsxHostVideoSettings::scanlines, "scanlines"},
    {&PsxHostVideoSettings::scanline_strength, "scanline_strength"},
    {&PsxHostVideoSettings::antialiasing, "antialiasing"},
    {&PsxHostVideoSettings::dynamic_resolution, "dynamic_resolution"},
    {&PsxHostVideoSettings::frame_generation, "frame_generation"},
    {&PsxHostVideoSettings::renderer, "renderer"},
    {&PsxHostVideoSettings::internal_resolution, "internal_resolution"},
    {&PsxHostVideoSettings::internal_scale, "supersampling"},
    {&PsxHostVideoSettings::render_thread, "render_thread"},
    {&PsxHostVideoSettings::present_thread, "present_thread"},
    {&PsxHostVideoSettings::supersampling, "supersample"},
};
static_assert(sizeof kPsxHostVideoFields / sizeof kPsxHostVideoFields[0] * sizeof(int) == sizeof(PsxHostVideoSettings),
              "every field of the live video settings record is a setting's");

// The field that shows a setting; nullptr when the record has none.
inline int PsxHostVideoSettings::*psx_host_video_field(std::string_view setting) {
  for (const PsxHostVideoField &f : kPsxHostVideoFields)
    if (setting == f.setting) return f.field;
  return nullptr;
}
