// plugins/plugin_host.h — the frontend's setters that plugins call to change
// loading and presentation for the next boot or the running session.
//
// The frontend sits above the plugins, so it registers its setters here at
// start-up (quorvalen_main in frontend/boot/program_main.cpp, before the
// plugins register); until it does (in tests, tools), every setter refuses
// with 0.
// Each setter checks its own range and says what it refused.
#pragma once

struct PluginHostSetters {
  // A divisor 1..1024 speeds the disc up; divisor 0 with a budget 1..256
  // loads instantly at that many sectors per frame.
  int (*set_disc_speed)(unsigned divisor, unsigned instant_budget);
  // Multiplier at most 1024 (0 uncapped), release frames at most 60.
  int (*set_load_acceleration)(unsigned multiplier, unsigned release_frames);
  // A non-empty image path shown around the picture.
  int (*set_bezel_artwork)(const char *path);
  // A presented aspect num:den, each 1..99 and not narrower than 4:3.
  int (*set_fixed_display_aspect)(unsigned num, unsigned den);
  // Presentation-only interpolation at fps presents per second (0 the
  // display's refresh, else 60..1000), and its blend (0..2).
  int (*set_frame_interpolation)(unsigned fps);
  int (*set_frame_interpolation_blend)(unsigned blend);
  // The gamma of the OpenGL post-effect chain.
  int (*set_post_gamma)(float gamma);
};

// Keeps the table (it must outlive the program); null forgets it.
void plugin_host_register(const PluginHostSetters *setters);
// The registered setters; a slot not registered answers 0.
const PluginHostSetters &plugin_host();
