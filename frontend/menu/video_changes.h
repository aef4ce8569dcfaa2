// frontend/menu/video_changes.h — the live video settings record the in-game
// menu edits, and what a change of it needs: which parts the running game
// can take at once and which need a relaunch.
#pragma once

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
