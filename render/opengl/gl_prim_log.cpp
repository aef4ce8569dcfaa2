// render/opengl/gl_prim_log.cpp — the PGXP triangle log.
//
// The marker file is checked on every query, so a player can start and
// stop the log while the game runs; the log itself is opened once (append)
// and kept open while the marker exists.
#include "render/opengl/gl_prim_log.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "diag/switches.h"
#include "render/opengl/gl_coherence.h"

namespace {
constexpr size_t kPathMax = 399;
char s_path[kPathMax + 1];
char s_marker[kPathMax + 4];
int s_path_state = 0;  // 0 not read, 1 no log, 2 path known
FILE *s_log = nullptr;

FILE *log_file() {
  if (s_path_state == 0) {
    const char *v = psx_env_value("PSX_PGXP_TRI_LOG");
    s_path_state = 1;
    if (v && *v) {
      std::strncpy(s_path, v, kPathMax);
      s_path[kPathMax] = '\0';
      std::snprintf(s_marker, sizeof s_marker, "%s.on", s_path);
      s_path_state = 2;
    }
  }
  if (s_path_state != 2) return nullptr;
  struct stat st;
  if (stat(s_marker, &st) != 0) {
    if (s_log) std::fclose(s_log);
    s_log = nullptr;
    return nullptr;
  }
  if (!s_log) s_log = std::fopen(s_path, "a");
  return s_log;
}
}  // namespace

void prim_tri_log(char kind, int depth_mode, int semi, int depth_valid, float x0, float y0, float x1, float y1,
                  float x2, float y2, const float *sz) {
  FILE *f = log_file();
  if (!f) return;
  std::fprintf(f, "%c %d %d %d", kind, depth_mode, semi, depth_valid);
  const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  for (int i = 0; i < 3; ++i) std::fprintf(f, " %.3f %.3f %.1f", xs[i], ys[i], sz ? sz[i] : 0.0f);
  std::fprintf(f, " area %d %d %d %d\n", gl_coherence.area_x1, gl_coherence.area_y1, gl_coherence.area_x2, gl_coherence.area_y2);
}

void prim_log_depth_clear(void) {
  if (FILE *f = log_file()) std::fputs("C\n", f);
}

void prim_log_reset(void) {
  if (s_log) std::fclose(s_log);
  s_log = nullptr;
  s_path_state = 0;
}
