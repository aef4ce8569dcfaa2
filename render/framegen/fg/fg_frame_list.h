/* render/framegen/fg/fg_frame_list.h — one recorded real frame as frame
 * generation keeps it: the render records that affect drawing, back to
 * back, with the offset of each, the frame's primitives and the map from
 * record to primitive, the renderer state when recording began, and the
 * display buffer the frame was drawn into.
 *
 * A record in data is {u16 opcode, u16 flags, u32 payload bytes, payload
 * padded to 4 bytes}. The opcodes are those of the OpenGL render ring. */
#ifndef QV_RENDER_FRAMEGEN_FG_FG_FRAME_LIST_H
#define QV_RENDER_FRAMEGEN_FG_FG_FRAME_LIST_H

#include <stdint.h>

#include "render/framegen/fg/fg_camera.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Render-ring opcodes frame generation reads back from a frame list. */
enum FgOp {
  kFgOpSemi = 1, kFgOpMaskBits = 2, kFgOpTexWindow = 3, kFgOpColorMod = 4, kFgOpPrecise = 5,
  kFgOpPerspective = 6, kFgOpFill = 7, kFgOpFlatTri = 9, kFgOpGouraudTri = 10, kFgOpTexTri = 11,
  kFgOpShadedTexTri = 12, kFgOpFlatRect = 13, kFgOpTexRect = 14, kFgOpTexRectScaled = 15, kFgOpLine = 16,
  kFgOpShadedLine = 17, kFgOpDrawArea = 20, kFgOpDrawOffset = 21, kFgOpWideView = 23, kFgOpWideTarget = 24,
  kFgOpWideDisable = 25, kFgOpWideClear = 26, kFgOpWideClearMargins = 27, kFgOpProjected = 28,
  kFgOpWideScene = 33, kFgOpSource = 38, kFgOpDepthTri = 39, kFgOpDither = 41
};

enum { kFgStateWords = 27 };

typedef struct FgFrameList {
  uint8_t *data;
  uint64_t used, capacity;        /* bytes; 1 MiB at first use, doubled */
  uint32_t *offsets;              /* start of every record in data */
  uint32_t count, offsets_capacity; /* 8,192 entries at first use, doubled */
  FgPrimList prims;               /* built when the list is closed */
  int32_t *draw_map;              /* per record: its primitive, -1 none */
  uint32_t draw_map_capacity;
  int32_t state[kFgStateWords];   /* renderer state when the list was opened */
  int32_t valid;                  /* closed, complete, usable */
  int32_t wide;                   /* presented through the wide surface */
  int32_t disp_x, disp_y, disp_w, disp_h;
  int32_t wide_w, wide_off;       /* wide surface width and left margin when closed */
  int32_t scale;                  /* output scale when closed */
  int32_t aa, force_43;           /* carried by the present record */
} FgFrameList;

/* Record i's opcode and payload words. */
static inline uint16_t fg_list_op(const FgFrameList *l, uint32_t i) {
  const uint8_t *r = l->data + l->offsets[i];
  return (uint16_t)(r[0] | r[1] << 8);
}
static inline const int32_t *fg_list_payload(const FgFrameList *l, uint32_t i) {
  return (const int32_t *)(const void *)(l->data + l->offsets[i] + 8);
}
/* Record i's primitive, or 0 when it has none. */
static inline const FgPrim *fg_list_prim(const FgFrameList *l, uint32_t i) {
  if (!l->draw_map) return 0;
  const int32_t p = l->draw_map[i];
  return p >= 0 && (uint32_t)p < l->prims.count ? &l->prims.p[p] : 0;
}
static inline int fg_op_is_triangle(int op) {
  return (op >= kFgOpFlatTri && op <= kFgOpShadedTexTri) || op == kFgOpProjected;
}
static inline int fg_op_is_rect(int op) { return op >= kFgOpFlatRect && op <= kFgOpTexRectScaled; }

#ifdef __cplusplus
}
#endif
#endif
