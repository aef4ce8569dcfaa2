/* guest/scene3d/scene3d.c — a turned cube drawn the way a game draws it.
 *
 * The GTE projects each face three vertices at a time (RTPT), NCLIP drops
 * the faces turned away, and each visible face becomes a flat triangle
 * packet stored straight from the screen registers (SWC2). The CPU then
 * derives more packets from those: an outline whose vertex words it copies
 * (LW, SW), a drop shadow it moves four pixels down and right halfword by
 * halfword (LH, ADDIU, SH), and a row of 2D markers whose corners it
 * computes itself. main returns the number of packets; the host reads them
 * from packets[]. */
#include <stdint.h>

typedef struct {
  int16_t x, y, z, pad;
} Vertex;

/* How a packet's vertex words were made (the host checks each kind). */
enum { PROJECTED = 1, COPIED = 2, OFFSET = 3, FLAT = 4 };

/* A packet: its kind, then three vertex words (y << 16 | x). */
typedef struct {
  uint32_t kind;
  uint32_t v[3];
} Packet;

#define MAX_PACKETS 32
Packet packets[MAX_PACKETS];
uint32_t packet_count;

const Vertex cube[8] = {
    {-100, -100, -100, 0}, {100, -100, -100, 0}, {100, 100, -100, 0}, {-100, 100, -100, 0},
    {-100, -100, 100, 0},  {100, -100, 100, 0},  {100, 100, 100, 0},  {-100, 100, 100, 0},
};

/* Two triangles a face, wound the same way seen from outside. */
const uint8_t faces[12][3] = {
    {0, 1, 2}, {0, 2, 3}, {5, 4, 7}, {5, 7, 6}, {4, 0, 3}, {4, 3, 7},
    {1, 5, 6}, {1, 6, 2}, {4, 5, 1}, {4, 1, 0}, {3, 2, 6}, {3, 6, 7},
};

#define CTC2(value, reg) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" : : "r"(value))

/* The camera: turned 30 degrees about Y and 20 about X (4.12), 600 units
 * in front, projected at H = 300 around the middle of a 320 x 240 screen. */
static void camera(void) {
  CTC2(0x00000DDB, 0);  /* RT11 3547, RT12 0 */
  CTC2(0x02BC0800, 1);  /* RT13 2048, RT21 700 */
  CTC2(0xFB430F09, 2);  /* RT22 3849, RT23 -1213 */
  CTC2(0x0579F87C, 3);  /* RT31 -1924, RT32 1401 */
  CTC2(0x00000D05, 4);  /* RT33 3333 */
  CTC2(0, 5);
  CTC2(0, 6);
  CTC2(600, 7);
  CTC2(160 << 16, 24);
  CTC2(120 << 16, 25);
  CTC2(300, 26);
}

static Packet *new_packet(uint32_t kind) {
  Packet *p = &packets[packet_count++];
  p->kind = kind;
  return p;
}

static void project_faces(void) {
  for (int f = 0; f < 12; ++f) {
    const Vertex *a = &cube[faces[f][0]], *b = &cube[faces[f][1]], *c = &cube[faces[f][2]];
    __asm__ volatile(
        "lwc2 $0, 0(%0)\n\tlwc2 $1, 4(%0)\n\t"
        "lwc2 $2, 0(%1)\n\tlwc2 $3, 4(%1)\n\t"
        "lwc2 $4, 0(%2)\n\tlwc2 $5, 4(%2)\n\t"
        "nop\n\tc2 0x0280030\n\t"  /* RTPT, sf */
        "nop\n\tnop\n\tc2 0x1400006" /* NCLIP */
        :
        : "r"(a), "r"(b), "r"(c)
        : "memory");
    int32_t area;
    __asm__ volatile("mfc2 %0, $24\n\tnop" : "=r"(area));
    if (area <= 0) continue;
    Packet *p = new_packet(PROJECTED);
    __asm__ volatile("swc2 $12, 4(%0)\n\tswc2 $13, 8(%0)\n\tswc2 $14, 12(%0)" : : "r"(p) : "memory");
  }
}

/* The first face again as an outline: its vertex words copied as words. */
static void outline(void) {
  const volatile uint32_t *from = packets[0].v;
  Packet *p = new_packet(COPIED);
  for (int i = 0; i < 3; ++i) p->v[i] = from[i];
}

/* The second face as a drop shadow, each coordinate moved by 4. */
static void drop_shadow(void) {
  const volatile int16_t *from = (const volatile int16_t *)packets[1].v;
  Packet *p = new_packet(OFFSET);
  volatile int16_t *to = (volatile int16_t *)p->v;
  for (int i = 0; i < 6; ++i) to[i] = (int16_t)(from[i] + 4);
}

/* 2D markers along the bottom of the screen. */
static void markers(void) {
  for (int i = 0; i < 2; ++i) {
    Packet *p = new_packet(FLAT);
    const uint32_t x = 20u + 40u * (uint32_t)i, y = 220u;
    p->v[0] = (y << 16) | x;
    p->v[1] = (y << 16) | (x + 16u);
    p->v[2] = ((y + 16u) << 16) | x;
  }
}

int main(void) {
  camera();
  project_faces();
  if (packet_count < 2) return -1;
  outline();
  drop_shadow();
  markers();
  return (int)packet_count;
}
