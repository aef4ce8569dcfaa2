/*
 * Gathers what the quality classifier knows about the machine, in two separate steps. The host
 * probe fills a zeroed record from SDL, /proc/cpuinfo and the environment without opening a
 * window, so the GPU name stays empty there. The renderer name needs a live OpenGL context:
 * quality_gl_probe readies the video subsystem, lets psx_quality_probe_gl_renderer build and
 * destroy a hidden window, then puts the caller's state back. Both text paths end in the same
 * trimming routine.
 */
#include "frontend/quality/quality_probe.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "diag/switches.h"
#include "frontend/video_driver.h"

namespace {

constexpr char kProbeWindowTitle[] = "quorvalen gpu probe";
constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

bool trailing_drop(char c) { return c == '\n' || c == '\r' || c == ' '; }

using GlGetStringFn = const unsigned char *(*)(unsigned);

}  // namespace

void quality_trim_into(const char *src, char *dst, size_t size) {
  if (!dst || !size) return;
  // Terminated before src is looked at, so a null src still leaves a valid empty string.
  dst[0] = '\0';
  if (!src) return;
  while (*src == ' ' || *src == '\t') ++src;
  size_t n = std::strlen(src);
  while (n && trailing_drop(src[n - 1])) --n;
  if (n > size - 1) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

std::string qv::frontend::quality::quality_cpu_name_from_cpuinfo(const std::string &cpuinfo) {
  std::istringstream in(cpuinfo);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 10, "model name") != 0) continue;
    size_t i = 10;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // A longer key that merely starts with "model name" has no colon here and is passed over; the
    // search goes on.
    if (i >= line.size() || line[i] != ':') continue;
    char name[128];
    // For "model name\t: X" i is 11, so the copy starts at " X" and gives "X". With nothing after
    // the colon it starts at the terminating NUL and gives an empty name.
    quality_trim_into(line.c_str() + i + 1, name, sizeof name);
    return name;
  }
  return {};
}

int quality_steam_deck_from_env(const char *value) { return psx_switch_parse(value, PSX_SWITCH_ONLY_ONE); }

void psx_quality_probe_host(PsxHostInfo *host) {
  if (!host) return;
  std::memset(host, 0, sizeof *host);
  host->cpu_threads = SDL_GetCPUCount();
  const int ram = SDL_GetSystemRAM();
  // A negative int cast straight to uint64_t would become a huge memory size.
  host->ram_mb = ram > 0 ? static_cast<uint64_t>(ram) : 0;
  std::ifstream cpuinfo("/proc/cpuinfo");
  if (cpuinfo) {
    std::ostringstream text;
    text << cpuinfo.rdbuf();
    const std::string name = qv::frontend::quality::quality_cpu_name_from_cpuinfo(text.str());
    std::snprintf(host->cpu_name, sizeof host->cpu_name, "%s", name.c_str());
  }
  host->steam_deck = quality_steam_deck_from_env(psx_env_value("SteamDeck"));
}

int psx_quality_probe_gl_renderer(char *text, size_t size) {
  if (!text || !size) return 0;
  text[0] = '\0';
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  // The attributes stay as set: whoever creates the next context sets its own.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_Window *window = SDL_CreateWindow(kProbeWindowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) return 0;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    SDL_DestroyWindow(window);
    return 0;
  }
  int result = 0;
  auto get_string = reinterpret_cast<GlGetStringFn>(SDL_GL_GetProcAddress("glGetString"));
  // glGetString needs a current context; SDL_GL_CreateContext has just made this one current.
  const unsigned char *renderer = get_string ? get_string(kGlRenderer) : nullptr;
  if (renderer && renderer[0]) {
    // Copied before the teardown, since the string belongs to the context.
    quality_trim_into(reinterpret_cast<const char *>(renderer), text, size);
    result = 1;
  }
  SDL_GL_MakeCurrent(window, nullptr);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  return result;
}

int quality_gl_probe(char *text, size_t size) {
  if (const char *driver = psx_env_value("SDL_VIDEODRIVER");
      driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
    return 0;
  const bool was_up = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!was_up && !video_driver_start(SDL_INIT_VIDEO, nullptr)) return 0;
  // Read before the probe, which replaces the current context with its own and then leaves none
  // current.
  SDL_Window *window = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  const int result = psx_quality_probe_gl_renderer(text, size);
  if (window && context) SDL_GL_MakeCurrent(window, context);
  if (!was_up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return result;
}
