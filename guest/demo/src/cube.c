/* guest/demo/src/cube.c — the lit, textured cube every screen shows: six
 * quads projected by the GTE (RTPT for three corners, NCLIP to drop the
 * faces turned away, RTPS for the fourth, AVSZ4 for the ordering-table
 * slot), each face lit by NCCS from its normal with two lights fixed in the
 * world. */
#include "demo.h"

#define HALF 80

typedef struct Face {
  SVec v[4]; /* top left, top right, bottom left, bottom right, seen from outside */
  SVec normal;
} Face;

static Face s_faces[6];
static int s_ready;

/* Rows: the directions towards the two lights (Q12). */
static const int16_t k_lights[3][3] = {{-1930, -2900, -2120}, {2460, -820, 3170}, {0, 0, 0}};
/* Columns: the lights' colours; the third light is off. */
static const int16_t k_colours[3][3] = {{4096, 1100, 0}, {3900, 1700, 0}, {3500, 3100, 0}};

void scene_set_lights(void) {
  gte_set_colour_matrix(k_colours);
  gte_set_back_colour(1100, 1100, 1400);
}

/* Each face from its normal n, its right u and its down v (u x v = -n). */
static void build(void) {
  static const int8_t axes[6][9] = {
      {0, 0, -1, 1, 0, 0, 0, 1, 0}, {0, 0, 1, -1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, 1, 0, 1, 0},
      {-1, 0, 0, 0, 0, -1, 0, 1, 0}, {0, -1, 0, 1, 0, 0, 0, 0, -1}, {0, 1, 0, 1, 0, 0, 0, 0, 1},
  };
  for (int f = 0; f < 6; f++) {
    const int8_t *a = axes[f];
    for (int c = 0; c < 4; c++) {
      int su = (c & 1) ? 1 : -1, sv = (c & 2) ? 1 : -1;
      s_faces[f].v[c].x = (int16_t)(HALF * (a[0] + su * a[3] + sv * a[6]));
      s_faces[f].v[c].y = (int16_t)(HALF * (a[1] + su * a[4] + sv * a[7]));
      s_faces[f].v[c].z = (int16_t)(HALF * (a[2] + su * a[5] + sv * a[8]));
    }
    s_faces[f].normal.x = (int16_t)(a[0] * ONE);
    s_faces[f].normal.y = (int16_t)(a[1] * ONE);
    s_faces[f].normal.z = (int16_t)(a[2] * ONE);
  }
  s_ready = 1;
}

void scene_draw_cube(const Matrix *view, int32_t ax, int32_t ay, int32_t az, const Vec3 *pos, int z_bias) {
  if (!s_ready) build();
  Matrix obj, mv;
  int16_t light[3][3];
  matrix_rotation(&obj, ax, ay, az);
  obj.t[0] = pos->x;
  obj.t[1] = pos->y;
  obj.t[2] = pos->z;
  matrix_compose(&mv, view, &obj);
  matrix_light(light, k_lights, &obj);
  gte_set_rotation(&mv);
  gte_set_translation(&mv);
  gte_set_light_matrix(light);
  static const uint8_t uv[8] = {0, 0, 63, 0, 0, 63, 63, 63};
  for (int f = 0; f < 6; f++) {
    const Face *face = &s_faces[f];
    int16_t xy[8];
    if (gte_project3(&face->v[0], &face->v[1], &face->v[2], xy) <= 0) continue;
    int32_t otz = gte_project_next(&face->v[3], xy + 6);
    uint32_t rgb = gte_light(&face->normal, 0x808080);
    gfx_quad_ft(xy, uv, rgb, TPAGE_CUBE, 0, (int)(otz >> 4) + z_bias);
  }
}
