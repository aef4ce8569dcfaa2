/* guest/demo/src/math3d.c — sine and cosine from the build's table, and the
 * rotation matrices the GTE is loaded with (Q12: 4096 = 1.0). */
#include "demo.h"
#include "demo_tables.h"

/* A turn is 4096 units, four per table entry; the mask wraps any angle, negative ones too: -4
   gives entry 1023. */
int32_t isin(int32_t angle) { return demo_sin_table[(angle >> 2) & (DEMO_SIN_ENTRIES - 1)]; }

int32_t icos(int32_t angle) { return isin(angle + ONE / 4); }

static void multiply(int16_t out[3][3], const int16_t a[3][3], const int16_t b[3][3]) {
  /* Built apart from out, because matrix_rotation passes the same matrix as out and a. */
  int16_t r[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      int32_t sum = 0;
      for (int k = 0; k < 3; k++) sum += (int32_t)a[i][k] * b[k][j];
      /* Q12 times Q12 is Q24, so the shift brings the sum back to Q12. */
      r[i][j] = (int16_t)(sum >> 12);
    }
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out[i][j] = r[i][j];
}

void matrix_rotation(Matrix *m, int32_t ax, int32_t ay, int32_t az) {
  int32_t sx = isin(ax), cx = icos(ax), sy = isin(ay), cy = icos(ay), sz = isin(az), cz = icos(az);
  const int16_t ry[3][3] = {{(int16_t)cy, 0, (int16_t)sy}, {0, ONE, 0}, {(int16_t)-sy, 0, (int16_t)cy}};
  const int16_t rx[3][3] = {{ONE, 0, 0}, {0, (int16_t)cx, (int16_t)-sx}, {0, (int16_t)sx, (int16_t)cx}};
  const int16_t rz[3][3] = {{(int16_t)cz, (int16_t)-sz, 0}, {(int16_t)sz, (int16_t)cz, 0}, {0, 0, ONE}};
  /* The product is Ry * Rx * Rz: a vector is turned about z first, then x, then y. */
  multiply(m->m, ry, rx);
  multiply(m->m, m->m, rz);
  m->t[0] = m->t[1] = m->t[2] = 0;
}

void matrix_compose(Matrix *out, const Matrix *a, const Matrix *b) {
  int32_t t[3];
  /* Worked out before multiply writes out->m, so out may be a or b. */
  for (int i = 0; i < 3; i++)
    t[i] = ((a->m[i][0] * b->t[0] + a->m[i][1] * b->t[1] + a->m[i][2] * b->t[2]) >> 12) + a->t[i];
  multiply(out->m, a->m, b->m);
  for (int i = 0; i < 3; i++) out->t[i] = t[i];
}

/* Applying out to an unturned normal matches applying l after obj's rotation; obj's translation
   plays no part. */
void matrix_light(int16_t out[3][3], const int16_t l[3][3], const Matrix *obj) { multiply(out, l, obj->m); }
