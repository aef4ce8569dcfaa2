// render/opengl/prims/gl_prim_log.cpp — the PGXP triangle log.
//
// A player starts and stops the log while the game runs by creating and
// deleting the marker file. Every record asks the marker first, so the log
// starts at the next triangle and stops at once; the log is opened once
// (append) and kept open while the marker exists. Without PSX_PGXP_TRI_LOG
// a record costs one test of the cached path state.
#include "render/opengl/prims/gl_prim_log.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "diag/switches.h"
#include "render/opengl/coherence/gl_coherence.h"

namespace {
constexpr size_t kPathMax = 399;
struct PrimLogState {
  char path[kPathMax + 1];
  char marker[kPathMax + 4];
  int path_state;  // 0 not read, 1 no log, 2 path known
  FILE *log;
};
PrimLogState s_prim_log = {};

void read_path() {
  PrimLogState &s = s_prim_log;
  const char *v = psx_env_value("PSX_PGXP_TRI_LOG");
  s.path_state = 1;
  if (v && *v) {
    std::strncpy(s.path, v, kPathMax);
    s.path[kPathMax] = '\0';
    std::snprintf(s.marker, sizeof s.marker, "%.*s.on", int(kPathMax), s.path);
    s.path_state = 2;
  }
}

// The open log while the marker exists; null (and an open log closed) when
// it is absent. A log that could not be opened is tried again next time.
FILE *query() {
  PrimLogState &s = s_prim_log;
  if (s.path_state == 0) read_path();
  if (s.path_state != 2) return nullptr;
  struct stat st;
  if (stat(s.marker, &st) != 0) {
    if (s.log) std::fclose(s.log);
    s.log = nullptr;
    return nullptr;
  }
  if (!s.log) s.log = std::fopen(s.path, "a");
  return s.log;
}
}  // namespace

void pgxp_tri_log(char kind, int depth_mode, int semi, int depth_valid, float x0, float y0, float x1, float y1,
                  float x2, float y2, const float *sz) {
  FILE *f = query();
  if (!f) return;
  std::fprintf(f, "%c %d %d %d", kind, depth_mode, semi, depth_valid);
  const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  for (int i = 0; i < 3; ++i) std::fprintf(f, " %.3f %.3f %.1f", xs[i], ys[i], sz ? sz[i] : 0.0f);
  std::fprintf(f, " area %d %d %d %d\n", gl_coherence.area_x1, gl_coherence.area_y1, gl_coherence.area_x2,
               gl_coherence.area_y2);
}

void prim_log_depth_clear(void) {
  if (FILE *f = query()) std::fputs("C\n", f);
}

void prim_log_reset(void) {
  if (s_prim_log.log) std::fclose(s_prim_log.log);
  s_prim_log = PrimLogState{};
}
