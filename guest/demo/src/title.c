/* guest/demo/src/title.c — the title screen (the cube turning over a
 * gradient, orbs circling it as sprites, the best score from the card, CD
 * audio track 2 playing) and the result screen after a round (the score,
 * a new best written to the card). */
#include "demo.h"

#define RESULT_FRAMES 240

static Matrix s_view;

/* A camera 600 in front of the cube, level. */
static void set_view(void) {
  matrix_rotation(&s_view, 0, 0, 0);
  s_view.t[0] = 0;
  s_view.t[1] = 0;
  s_view.t[2] = 600;
}

/* Covers the whole screen, so it must sit deeper in the ordering table than everything else drawn
   in the frame. */
static void backdrop(uint32_t top, uint32_t bottom) {
  const int16_t q[8] = {0, 0, SCREEN_W, 0, 0, SCREEN_H, SCREEN_W, SCREEN_H};
  const uint32_t rgb[4] = {top, top, bottom, bottom};
  gfx_quad_g(q, rgb, OT_LEN - 2);
}

static void circling_orbs(uint32_t frame) {
  gte_set_rotation(&s_view);
  gte_set_translation(&s_view);
  for (int i = 0; i < 6; i++) {
    /* ONE is a full turn here and 1.0 in the next line. The orbs stand a sixth of a turn apart on
       a circle of radius 190, and the doubled angle makes each bob twice per turn. */
    int32_t a = (int32_t)frame * 20 + i * (ONE / 6);
    const SVec p = {(int16_t)(icos(a) * 190 / ONE), (int16_t)(isin(a * 2) * 30 / ONE), (int16_t)(isin(a) * 190 / ONE), 0};
    int16_t xy[2];
    int z = (int)(gte_project1(&p, xy) >> 4);
    gfx_sprite(xy[0] - 8, xy[1] - 8, 16, 16, 0, 0, 0, 0x808080, z);
    /* Added after the sprite at the same z, so the GPU meets the page first, as in text_draw. Each
       orb sets it again because its depth differs. */
    gfx_tpage(TPAGE_ORB, z);
  }
}

static void centred(int y, const char *s, uint32_t rgb) { text_draw((SCREEN_W - text_width(s)) / 2, y, s, rgb, 0); }

void title_run(void) {
  char line[40], num[12];
  uint32_t frame = 0;
  set_view();
  cd_play_track(2);
  printf("demo: title (vblank %d, best %d)\n", (int)gfx_vblanks(), (int)g_best);
  for (;;) {
    pad_update();
    cd_poll();
    /* Leaving before gfx_begin means no frame is left half built. */
    if (pad_pressed() & PAD_START) break;
    gfx_begin(0);
    backdrop(0x401018, 0x102040);
    circling_orbs(frame);
    const Vec3 pos = {0, 20, 0};
    scene_draw_cube(&s_view, (int32_t)frame * 9, (int32_t)frame * 13, 300, &pos, 0);
    const char *title = "QUORVALEN";
    /* Three times the plain width matches what text_draw_big covers: 53 * 3 = 159 pixels for nine
       letters. */
    text_draw_big((SCREEN_W - text_width(title) * 3) / 2, 24, title, 3, 0x80A0A0, 0);
    centred(58, "A SMALL GAME OF OUR OWN", 0x70A070);
    /* Shown for frames 0 to 29, hidden for 30 to 59, and so on. */
    if ((frame / 30) % 2 == 0) centred(178, "PRESS START", 0x80C0F0);
    strcpy(line, "BEST SCORE ");
    strcat(line, text_number(num, g_best, 4));
    centred(196, line, 0x808080);
    centred(212, g_card_state > 0 ? "MEMORY CARD SLOT 1" : "NO SAVE YET", 0x606060);
    centred(226, "MUSIC: CD AUDIO TRACK 2", 0x505050);
    gfx_end();
    frame++;
    g_frame++;
  }
  sound_play(SFX_SELECT, 0);
  cd_stop();
  printf("demo: start pressed (vblank %d)\n", (int)gfx_vblanks());
}

void result_run(uint32_t score) {
  char num[12];
  /* Decided before g_best changes, since the drawing loop still needs the answer. An equal score
     is not a new best. */
  int best = score > g_best;
  if (best) {
    /* Set before the save is tried, so the new best holds in memory even if the card write fails. */
    g_best = score;
    if (save_store(score)) {
      g_card_state = 2;
      printf("demo: best score %d saved to the memory card\n", (int)score);
    } else {
      g_card_state = -1;
      printf("demo: the memory card could not be written\n");
    }
  }
  set_view();
  for (uint32_t frame = 0; frame < RESULT_FRAMES; frame++) {
    pad_update();
    /* START is ignored for frames 0 to 60; after that it ends the screen early. Otherwise the loop
       runs out at RESULT_FRAMES. */
    if (frame > 60 && (pad_pressed() & PAD_START)) break;
    gfx_begin(0);
    backdrop(0x300818, 0x081030);
    const Vec3 pos = {0, 40, 200};
    scene_draw_cube(&s_view, (int32_t)frame * 20, (int32_t)frame * 7, 0, &pos, 0);
    centred(40, "ROUND OVER", 0x80C0F0);
    char line[32];
    strcpy(line, "SCORE ");
    strcat(line, text_number(num, score, 4));
    text_draw_big((SCREEN_W - text_width(line) * 2) / 2, 60, line, 2, 0x80A0A0, 0);
    if (best) {
      if ((frame / 15) % 2 == 0) centred(180, "NEW BEST!", 0x40E0F0);
      centred(198, g_card_state == 2 ? "SAVED TO MEMORY CARD" : "NO MEMORY CARD", 0x808080);
    } else {
      /* The buffer can be reused because text_draw_big has already turned the score into quads and
         keeps no pointer to it. */
      strcpy(line, "BEST ");
      strcat(line, text_number(num, g_best, 4));
      centred(190, line, 0x808080);
    }
    gfx_end();
    g_frame++;
  }
}
