/* guest/demo/src/demo.h — the demo's modules and what they share.
 *
 * The program runs one screen at a time (title, movie, scene, result), each
 * a loop of one frame per vertical blank: read the pad, build an ordering
 * table of GPU primitives, wait for the previous frame's drawing and the
 * vertical blank, show the finished buffer and send the new list.
 *
 * Coordinates: the screen is 320 x 240; the world has x to the right, y
 * down and z into the screen, in units of which the cube is 200 wide.
 * Angles are in 1/4096 of a turn, fixed-point values in 1/4096 (Q12). */
#ifndef QV_DEMO_H
#define QV_DEMO_H

#include <stdint.h>

#include "psxbios.h"

#define SCREEN_W 320
#define SCREEN_H 240
#define ONE 4096

/* ---- gfx.c: display, ordering table, primitives, textures -------------------- */
#define OT_LEN 256
/* Texture pages (GPU texpage attribute words). */
#define TPAGE_CUBE 0x0105u   /* 15-bit, x 320 */
#define TPAGE_ORB 0x0106u    /* 15-bit, x 384 */
#define TPAGE_FONT 0x0007u   /* 4-bit, x 448 */
#define CLUT_FONT ((448u / 16u) | (64u << 6))
#define SEMI_HALF 0x0000u    /* semi-transparency: back / 2 + front / 2 */
#define SEMI_ADD 0x0020u     /* back + front */
#define SEMI_SUB 0x0040u     /* back - front */

void gfx_init(void);
/* Starts a frame: clears the back buffer's ordering table and primitive
 * pool and queues a fill of the whole screen in colour rgb (0xBBGGRR). */
void gfx_begin(uint32_t rgb);
/* Waits for the drawing and the vertical blank, shows the frame drawn last
 * and sends this one's list. */
void gfx_end(void);
/* Room for n words in this frame's pool; null when full. */
uint32_t *gfx_alloc(uint32_t words);
/* Links a primitive of n words (after its tag) into slot z (clamped; 0 is
 * the nearest, drawn last). */
void gfx_link(uint32_t *prim, uint32_t words, int z);
/* Primitives; z as for gfx_link. */
void gfx_tpage(uint32_t tpage, int z);
void gfx_tile(int x, int y, int w, int h, uint32_t rgb, int semi, int z);
void gfx_quad_g(const int16_t xy[8], const uint32_t rgb[4], int z);
void gfx_quad_f(const int16_t xy[8], uint32_t rgb, int semi, int z);
void gfx_quad_ft(const int16_t xy[8], const uint8_t uv[8], uint32_t rgb, uint32_t tpage, uint32_t clut, int z);
void gfx_sprite(int x, int y, int w, int h, int u, int v, uint32_t clut, uint32_t rgb, int z);
/* Frames shown since gfx_init (vertical blanks counted by the event handler). */
uint32_t gfx_vblanks(void);
/* Uploads a rectangle of 16-bit pixels to VRAM through GP0 (CPU words). */
void gfx_load_image(int x, int y, int w, int h, const void *pixels);
/* Pictures put into VRAM directly (the movie): the top row of the buffer
 * not shown, and showing it at the next vertical blank. */
int gfx_hidden_y(void);
void gfx_present_hidden(void);
/* Waits until the GPU is idle and the drawing DMA is done. */
void gfx_sync(void);
void gfx_wait_vblank(void);

/* ---- text.c: the font as 8 x 8 sprites ------------------------------------------ */
void text_init(void);
/* Text at (x, y); rgb 0x808080 draws the font white. Returns the width. */
int text_draw(int x, int y, const char *s, uint32_t rgb, int z);
/* The same at 'scale' times the size, through textured quads. */
int text_draw_big(int x, int y, const char *s, int scale, uint32_t rgb, int z);
int text_width(const char *s);
/* Decimal digits of v, at least 'digits' of them, into buf (zero-terminated). */
char *text_number(char *buf, uint32_t v, int digits);

/* ---- gte.S and math3d.c: the geometry coprocessor ---------------------------------- */
typedef struct Matrix {
  int16_t m[3][3];
  int32_t t[3];
} Matrix;
typedef struct Vec3 {
  int32_t x, y, z;
} Vec3;
typedef struct SVec {
  int16_t x, y, z, pad;
} SVec;

void gte_enable(void);
/* Screen centre (OFX, OFY), projection distance (H) and the depth scales. */
void gte_set_screen(int32_t ofx, int32_t ofy, int32_t h);
void gte_set_rotation(const Matrix *m);
void gte_set_translation(const Matrix *m);
void gte_set_light_matrix(const int16_t l[3][3]);
void gte_set_colour_matrix(const int16_t c[3][3]);
void gte_set_back_colour(int32_t r, int32_t g, int32_t b);
/* Projects three vertices; returns NCLIP's MAC0 (> 0: facing the viewer)
 * and fills xy[0..5] with the screen points. */
int32_t gte_project3(const SVec *a, const SVec *b, const SVec *c, int16_t *xy);
/* Projects one more vertex (the fourth of a quad): its screen point into
 * xy[0..1]; returns AVSZ4's OTZ over the last four projected. */
int32_t gte_project_next(const SVec *d, int16_t *xy);
/* Projects one vertex; its screen point into xy[0..1], returns SZ. */
int32_t gte_project1(const SVec *v, int16_t *xy);
/* Lights a normal with NCCS against colour rgb (0xBBGGRR): the lit colour. */
uint32_t gte_light(const SVec *normal, uint32_t rgb);

int32_t isin(int32_t angle);
int32_t icos(int32_t angle);
/* R = Ry(ay) Rx(ax) Rz(az), translation zero. */
void matrix_rotation(Matrix *m, int32_t ax, int32_t ay, int32_t az);
/* out = a b (rotation) and out.t = a.rot b.t + a.t. */
void matrix_compose(Matrix *out, const Matrix *a, const Matrix *b);
/* out = a (rotation part only) times rows of l: l a, for lights in object space. */
void matrix_light(int16_t out[3][3], const int16_t l[3][3], const Matrix *obj);

/* ---- pad.c --------------------------------------------------------------------------- */
#define PAD_SELECT 0x0001u
#define PAD_START 0x0008u
#define PAD_UP 0x0010u
#define PAD_RIGHT 0x0020u
#define PAD_DOWN 0x0040u
#define PAD_LEFT 0x0080u
#define PAD_L2 0x0100u
#define PAD_R2 0x0200u
#define PAD_L1 0x0400u
#define PAD_R1 0x0800u
#define PAD_TRIANGLE 0x1000u
#define PAD_CIRCLE 0x2000u
#define PAD_CROSS 0x4000u
#define PAD_SQUARE 0x8000u
void pad_init(void);
/* Takes this frame's state: held buttons and those pressed since the last call. */
void pad_update(void);
uint32_t pad_held(void);
uint32_t pad_pressed(void);

/* ---- cd.c: files through the BIOS, streams through the controller -------------------- */
typedef struct DiscFile {
  uint32_t lba;
  uint32_t sectors;
} DiscFile;
/* Looks a file up ("\\NAME.EXT;1"); 0 when the disc does not hold it. */
int cd_find(const char *name, DiscFile *f);
/* Reads count 2,048-byte sectors through the BIOS; 0 on failure. */
int cd_read(uint32_t lba, uint32_t count, void *dst);
/* CD audio into the SPU: the controller's volume matrix at unity. */
void cd_audio_volume(void);
/* Plays CD-DA track n (2 is the first audio track), again when it ends. */
void cd_play_track(int track);
/* Streams file 'file', channel 'channel' of an XA file from lba, again
 * when it ends. */
void cd_play_xa(uint32_t lba, int file, int channel);
/* Stops what plays and leaves the drive as the BIOS expects it. */
void cd_stop(void);
/* Once a frame: takes the controller's interrupts and restarts a stream
 * that reached its end. */
void cd_poll(void);

/* ---- sound.c: the SPU -------------------------------------------------------------- */
enum { SFX_COLLECT, SFX_JUMP, SFX_SELECT, SFX_COUNT };
/* Switches the SPU on with CD audio enabled and loads the effects from the
 * disc into sound RAM; 0 when a sound file is missing. */
int sound_init(void);
void sound_play(int sfx, int pan);
/* CD audio (XA and CD-DA) volume, 0 to 0x7FFF. */
void sound_cd_volume(int v);

/* ---- save.c: the best score on the memory card ------------------------------------- */
/* Reads the save; the best score, 0 when there is none. Sets *found. */
uint32_t save_load(int *found);
/* Writes the best score; 1 when it was written. */
int save_store(uint32_t best);

/* ---- the screens --------------------------------------------------------------------- */
extern uint32_t g_best;        /* best score, as loaded or saved */
extern int g_card_state;       /* 0 no card or save, 1 loaded, 2 saved, -1 write failed */
extern uint32_t g_frame;       /* frames run since start */
void title_run(void);
/* 1 when the movie played to its end, 0 when skipped or unreadable. */
int movie_run(void);
/* The round's score. */
uint32_t scene_run(void);
void result_run(uint32_t score);
/* The lit, textured cube at rotation and position, seen through view. */
void scene_draw_cube(const Matrix *view, int32_t ax, int32_t ay, int32_t az, const Vec3 *pos, int z_bias);
void scene_set_lights(void);
/* A small pseudo-random generator with a fixed seed (deterministic runs). */
uint32_t demo_rand(void);

#endif
