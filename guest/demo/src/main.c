/* guest/demo/src/main.c — start-up and the round of screens: title, intro
 * movie, scene, result, and back to the title. Milestones go to the BIOS's
 * character output as "demo: ..." lines. */
#include "demo.h"
#include "demo_tables.h"

uint32_t g_best;
int g_card_state;
uint32_t g_frame;

static uint32_t s_seed = 0x5EED1234u;

uint32_t demo_rand(void) {
  s_seed = s_seed * 1103515245u + 12345u;
  return s_seed >> 8;
}

int main(void) {
  printf("demo: start\n");
  gfx_init();
  gte_enable();
  gte_set_screen(SCREEN_W / 2, SCREEN_H / 2, 300);
  scene_set_lights();
  gfx_load_image(320, 0, DEMO_TEX_SIZE, DEMO_TEX_SIZE, demo_cube_texture);
  gfx_load_image(384, 0, DEMO_ORB_SIZE, DEMO_ORB_SIZE, demo_orb_sprite);
  text_init();
  pad_init();
  if (!sound_init()) printf("demo: some sounds are missing\n");
  cd_audio_volume();

  int found = 0;
  g_best = save_load(&found);
  g_card_state = found;
  if (found)
    printf("demo: best score %d loaded from the memory card\n", (int)g_best);
  else
    printf("demo: no save on the memory card\n");

  for (;;) {
    title_run();
    movie_run();
    result_run(scene_run());
  }
}
