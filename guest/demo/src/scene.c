/* guest/demo/src/scene.c — the game: steer the cube over the arena with the
 * d-pad, jump with Cross, and collect the orbs (10 points each) before the
 * 30 seconds run out; Select ends the round early. The music streams from
 * the disc as XA-ADPCM meanwhile.
 *
 * The arena's floor is a grid of Gouraud-shaded quads whose corners the GTE
 * projects one by one; the cube is lit and textured (cube.c); the orbs are
 * sprites placed where the GTE projects them, sorted by depth into the
 * ordering table with the cube's faces; the cube's shadow is a subtracting
 * semi-transparent quad; the HUD is font sprites over a half-transparent
 * strip. */
#include "demo.h"

#define ROUND_FRAMES (30 * 60)
#define ARENA 900
#define GRID 9
#define TILE (2 * ARENA / GRID)
#define CUBE_HALF 80
#define HOVER 30
#define ORBS 3
#define ORB_HEIGHT 70
#define COLLECT_DIST 150
#define ACCEL 2
#define MAX_SPEED 16
#define GRAVITY 2
#define JUMP_SPEED 30
#define Z_SKY (OT_LEN - 2)
#define Z_FLOOR (OT_LEN - 3)
#define Z_SHADOW (OT_LEN - 4)

typedef struct Orb {
  int32_t x, z;
  int32_t phase;
} Orb;

typedef struct Round {
  int32_t x, z, y;      /* the cube's centre on the floor (y: height above it) */
  int32_t vx, vz, vy;
  int32_t ax, ay, az;   /* rotation */
  Orb orbs[ORBS];
  uint32_t score;
  int32_t frames_left;
  int32_t flash;        /* frames the score stays highlighted */
} Round;

static Matrix s_view;

/* The camera: 1,100 above the floor and 1,700 behind the middle, looking
 * down at the arena's centre (Rx of 31 degrees). */
static void set_camera(void) {
  static const Vec3 eye = {0, -1100, -1700};
  matrix_rotation(&s_view, 357, 0, 0);
  for (int i = 0; i < 3; i++)
    s_view.t[i] = -((s_view.m[i][0] * eye.x + s_view.m[i][1] * eye.y + s_view.m[i][2] * eye.z) >> 12);
}

static int32_t clamp32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

static void place_orb(Orb *o, const Round *r) {
  for (int tries = 0; tries < 8; tries++) {
    o->x = (int32_t)(demo_rand() % (2 * (ARENA - 100))) - (ARENA - 100);
    o->z = (int32_t)(demo_rand() % (2 * (ARENA - 100))) - (ARENA - 100);
    int32_t dx = o->x - r->x, dz = o->z - r->z;
    if (dx * dx + dz * dz > 400 * 400) break;
  }
  o->phase = (int32_t)(demo_rand() & 4095);
}

static void draw_floor(uint32_t frame) {
  static int16_t xy[GRID + 1][GRID + 1][2];
  static int32_t depth[GRID + 1][GRID + 1];
  gte_set_rotation(&s_view);
  gte_set_translation(&s_view);
  for (int j = 0; j <= GRID; j++)
    for (int i = 0; i <= GRID; i++) {
      const SVec p = {(int16_t)(-ARENA + i * TILE), 0, (int16_t)(-ARENA + j * TILE), 0};
      depth[j][i] = gte_project1(&p, xy[j][i]);
    }
  for (int j = 0; j < GRID; j++)
    for (int i = 0; i < GRID; i++) {
      const int16_t q[8] = {xy[j + 1][i][0], xy[j + 1][i][1], xy[j + 1][i + 1][0], xy[j + 1][i + 1][1],
                            xy[j][i][0],     xy[j][i][1],     xy[j][i + 1][0],     xy[j][i + 1][1]};
      const int corners[4][2] = {{j + 1, i}, {j + 1, i + 1}, {j, i}, {j, i + 1}};
      uint32_t rgb[4];
      for (int c = 0; c < 4; c++) {
        /* Brighter near the viewer, a slow pulse along the rows, checkered. */
        int32_t d = depth[corners[c][0]][corners[c][1]];
        int32_t fade = clamp32(3000 - d, 0, 2000) * 96 / 2000;
        int32_t pulse = (isin((int32_t)frame * 24 - corners[c][0] * 300) + ONE) * 12 / ONE;
        int32_t base = ((i + j) & 1) ? 26 : 44;
        uint32_t g = (uint32_t)(base + fade + pulse), b = (uint32_t)(base + fade / 2 + 30), rr = (uint32_t)(base / 3);
        rgb[c] = rr | g << 8 | b << 16;
      }
      gfx_quad_g(q, rgb, Z_FLOOR);
    }
}

static void draw_sky(void) {
  const int16_t q[8] = {0, 0, SCREEN_W, 0, 0, 130, SCREEN_W, 130};
  const uint32_t rgb[4] = {0x401008, 0x501810, 0x703018, 0x803820};
  gfx_quad_g(q, rgb, Z_SKY);
}

static void draw_shadow(const Round *r) {
  gte_set_rotation(&s_view);
  gte_set_translation(&s_view);
  /* Cast away from the main light (up, left and in front of the arena),
   * further and smaller as the cube rises. */
  const int32_t size = CUBE_HALF + 10 - r->y / 8, height = CUBE_HALF + HOVER + r->y;
  const int32_t cx = r->x + height * 2 / 3, cz = r->z + height * 3 / 4;
  const SVec c[4] = {{(int16_t)(cx - size), 0, (int16_t)(cz + size), 0},
                     {(int16_t)(cx + size), 0, (int16_t)(cz + size), 0},
                     {(int16_t)(cx - size), 0, (int16_t)(cz - size), 0},
                     {(int16_t)(cx + size), 0, (int16_t)(cz - size), 0}};
  int16_t xy[8];
  for (int i = 0; i < 4; i++) gte_project1(&c[i], xy + 2 * i);
  gfx_quad_f(xy, 0x303030, 1, Z_SHADOW);
  gfx_tpage(SEMI_SUB | TPAGE_CUBE, Z_SHADOW);
}

static void draw_orbs(const Round *r, uint32_t frame) {
  gte_set_rotation(&s_view);
  gte_set_translation(&s_view);
  for (int i = 0; i < ORBS; i++) {
    const Orb *o = &r->orbs[i];
    int32_t bob = isin(o->phase + (int32_t)frame * 40) * 20 / ONE;
    const SVec p = {(int16_t)o->x, (int16_t)(-ORB_HEIGHT + bob), (int16_t)o->z, 0};
    int16_t xy[2];
    int32_t sz = gte_project1(&p, xy);
    int z = (int)(sz >> 4);
    uint32_t glow = (uint32_t)(0x70 + (isin((int32_t)frame * 64 + o->phase) + ONE) * 0x20 / ONE);
    gfx_sprite(xy[0] - 8, xy[1] - 8, 16, 16, 0, 0, 0, glow | glow << 8 | glow << 16, z);
    gfx_tpage(TPAGE_ORB, z);
  }
}

static void draw_hud(const Round *r) {
  char num[12];
  gfx_tile(0, 6, SCREEN_W, 16, 0x200808, 1, 1);
  gfx_tpage(SEMI_HALF | TPAGE_FONT, 1);
  text_draw(12, 10, "SCORE", 0x808080, 0);
  text_draw(48, 10, text_number(num, r->score, 4), r->flash ? 0x40C0F0 : 0x60A0A0, 0);
  text_draw(120, 10, "BEST", 0x808080, 0);
  text_draw(150, 10, text_number(num, r->score > g_best ? r->score : g_best, 4), 0x60A0A0, 0);
  text_draw(226, 10, "TIME", 0x808080, 0);
  uint32_t secs = (uint32_t)(r->frames_left + 59) / 60;
  text_draw(256, 10, text_number(num, secs, 2), secs <= 5 ? 0x4040F0 : 0x60A0A0, 0);
  text_draw(8, 226, "D-PAD MOVE  X JUMP  SELECT END", 0x606060, 0);
}

static void step(Round *r) {
  uint32_t held = pad_held();
  if (held & PAD_LEFT) r->vx -= ACCEL;
  if (held & PAD_RIGHT) r->vx += ACCEL;
  if (held & PAD_UP) r->vz += ACCEL;
  if (held & PAD_DOWN) r->vz -= ACCEL;
  if (!(held & (PAD_LEFT | PAD_RIGHT))) r->vx -= r->vx / 8 + (r->vx > 0) - (r->vx < 0);
  if (!(held & (PAD_UP | PAD_DOWN))) r->vz -= r->vz / 8 + (r->vz > 0) - (r->vz < 0);
  r->vx = clamp32(r->vx, -MAX_SPEED, MAX_SPEED);
  r->vz = clamp32(r->vz, -MAX_SPEED, MAX_SPEED);
  if ((pad_pressed() & PAD_CROSS) && r->y == 0) {
    r->vy = JUMP_SPEED;
    sound_play(SFX_JUMP, (int)(r->x * 128 / ARENA));
  }
  r->x = clamp32(r->x + r->vx, -ARENA + CUBE_HALF, ARENA - CUBE_HALF);
  r->z = clamp32(r->z + r->vz, -ARENA + CUBE_HALF, ARENA - CUBE_HALF);
  r->y += r->vy;
  r->vy -= GRAVITY;
  if (r->y <= 0) {
    r->y = 0;
    r->vy = 0;
  }
  /* The cube rolls the way it moves and turns slowly. */
  r->ax += r->vz * 6;
  r->az -= r->vx * 6;
  r->ay += 6;
  for (int i = 0; i < ORBS; i++) {
    Orb *o = &r->orbs[i];
    int32_t dx = o->x - r->x, dz = o->z - r->z;
    if (dx * dx + dz * dz < COLLECT_DIST * COLLECT_DIST && r->y < 200) {
      r->score += 10;
      r->flash = 20;
      sound_play(SFX_COLLECT, (int)(o->x * 128 / ARENA));
      printf("demo: orb collected, score %d\n", (int)r->score);
      place_orb(o, r);
    }
  }
  if (r->flash) r->flash--;
  r->frames_left--;
}

uint32_t scene_run(void) {
  static Round r;
  set_camera();
  r = (Round){0};
  r.z = -500;
  r.frames_left = ROUND_FRAMES;
  /* The first orb lies straight ahead; the others at the back corners. */
  r.orbs[0] = (Orb){0, -200, 0};
  r.orbs[1] = (Orb){-500, 400, 1300};
  r.orbs[2] = (Orb){500, 400, 2600};

  DiscFile music;
  if (cd_find("\\MUSIC.XA;1", &music)) cd_play_xa(music.lba, 1, 0);
  printf("demo: scene start (vblank %d)\n", (int)gfx_vblanks());
  uint32_t frame = 0;
  for (;;) {
    pad_update();
    cd_poll();
    if (pad_pressed() & PAD_SELECT) break;
    step(&r);
    if (r.frames_left <= 0) break;
    gfx_begin(0x200804);
    draw_sky();
    draw_floor(frame);
    draw_shadow(&r);
    draw_orbs(&r, frame);
    const Vec3 pos = {r.x, -CUBE_HALF - HOVER - r.y, r.z};
    scene_draw_cube(&s_view, r.ax, r.ay, r.az, &pos, 0);
    draw_hud(&r);
    gfx_end();
    frame++;
    g_frame++;
  }
  cd_stop();
  printf("demo: round over, score %d (vblank %d)\n", (int)r.score, (int)gfx_vblanks());
  return r.score;
}
