// gpu/gpu_diag.cpp — GPU diagnostics: VRAM transfer histories with the
// guest context that caused them, command counters, the widescreen
// primitive census, the register dump and the shaded-quad capture.
#include "gpu/gpu_diag.h"

#include "diag/guest/guest_view.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/seq_ring.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_diag_record.h"
#include "gpu/gpu_state.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using qv::gpu::s_gpu;

using qv::gpu::ws::ws_tracking;

int ws_census_on = 1;  // the census records from power-on
// While this is 0, gpu_diag_shaded_quad drops its input. Arming sets it, and reading the capture
// clears it again.
int sq_cap_armed = 0;

namespace {
// data holds only the first four words, while data_count goes on counting, so a reader must not
// use data_count as an index limit for data.
struct A0Record {  // 100 bytes of guest context per CPU-to-VRAM transfer
  uint16_t x, y, w, h;
  uint32_t data[4];
  int32_t data_count;
  uint32_t function;
  uint32_t sp, ra, s1, s2;
  uint32_t a0, a1;
  uint32_t frame;
  uint32_t stack[10];
};
static_assert(sizeof(A0Record) == 100, "A0 history record");

struct C0Record {  // 44 bytes per VRAM-to-CPU transfer
  uint16_t x, y, w, h;
  uint32_t function;
  uint32_t sp, s1;
  uint32_t data[4];
  int32_t read_count;
  uint32_t frame;
};
static_assert(sizeof(C0Record) == 44, "C0 history record");

#pragma pack(push, 1)
// The screen and camera values are narrowed to 16 bits to keep a row at 24 bytes; GPU_CENSUS_ROWS
// of them take 0x200000 * 24 bytes, which is 48 MiB.
struct CensusRow {  // 24 bytes
  uint32_t frame;
  uint32_t src;
  int16_t cam_x, cam_y;
  int16_t x, y;
  int16_t xmin, xmax;
  int16_t base_x;
  uint8_t opcode;
  uint8_t tagged;
};
#pragma pack(pop)
static_assert(sizeof(CensusRow) == 24, "census row");

// The two histories keep opposite ends of a run: the A0 array fills once and holds the first 128
// transfers, while the C0 ring holds the latest 256.
struct GpuDiag {
  A0Record a0_history[GPU_A0_HISTORY_CAP];
  int a0_history_count = 0;
  // -1 means that no record is open, and data words are then ignored.
  int a0_capture_slot = -1;  // record receiving data words
  qv::diag::SeqRing<C0Record, GPU_C0_HISTORY_CAP> c0_history{};
  int c0_capture = 0;  // the newest ring record still takes read words
  qv::diag::SeqRingOnHeap<qv::diag::SeqRing<CensusRow, GPU_CENSUS_ROWS>> ws_census;  // armed by the first row
  GpuShadedQuadCapture sq_cap_buf[GPU_SQ_CAPTURE_CAP];
  int sq_cap_count = 0;
};
GpuDiag d;

uint32_t frame32() { return psx_host_frame32(); }

// Register numbers follow the MIPS convention: 4 and 5 are a0 and a1, 17 and 18 are s1 and s2, 29
// is sp, 31 is ra. Without a CPU the result is 0, which a reader cannot tell from a register that
// held 0.
uint32_t reg(int r) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[r] : 0; }

// Vertices of a drawing command in gp0_cmd_buf: polygons give all their
// vertices, the others their first.
int command_vertices(uint8_t op, int *xs, int *ys) {
  if (op >= 0x20 && op <= 0x3F) {
    // Word 0 holds the opcode and first colour, so the first vertex is word 1. Each vertex takes
    // one word, plus one if textured (bit 2) and one if shaded (bit 4). Opcode 0x3C has both bits
    // and bit 3, giving stride 3 and four vertices in words 1, 4, 7 and 10; opcode 0x20 gives
    // words 1, 2 and 3.
    const int stride = 1 + ((op >> 2) & 1) + ((op >> 4) & 1);
    const int n = (op & 0x08) ? 4 : 3;
    for (int k = 0; k < n; k++) parse_vertex(s_gpu.gp0_cmd_buf[1 + k * stride], &xs[k], &ys[k]);
    return n;
  }
  parse_vertex(s_gpu.gp0_cmd_buf[1], &xs[0], &ys[0]);
  return 1;
}

// Counts the overhanging primitives of frame f and notes when overhang lasts over neighbouring
// frames. It runs only when a primitive overhangs, so a frame without any leaves no trace except a
// gap in the frame numbers.
void note_overhang(int64_t f) {
  if (f != ws_tracking.ovh_frame) {
    // The finished count carries over only from the frame directly before. With 5 overhangs in
    // frame 10, a first one in frame 11 sets ovh_prev to 5, but a first one in frame 13 sets it to
    // 0.
    ws_tracking.ovh_prev = ws_tracking.ovh_frame + 1 == f ? ws_tracking.ovh_count : 0;
    ws_tracking.ovh_frame = f;
    ws_tracking.ovh_count = 0;
  }
  ws_tracking.ovh_count++;
  if (ws_tracking.last_ovh_stamp != f) {
    // This must be tested before last_ovh_stamp is overwritten below. Overhang in frames 10 and 11
    // sets the sustained stamp to 11; overhang in 10 and 13 leaves it as it was.
    if (ws_tracking.last_ovh_stamp == f - 1) ws_tracking.sust_ovh_stamp = f;
    ws_tracking.last_ovh_stamp = f;
  }
}
// A transfer record started afresh: the rectangle, the guest function, stack
// pointer and s1, and the frame (the fields both histories keep).
template <class Record>
void start_transfer_record(Record &r, int x, int y, int w, int h) {
  // A ring slot may still hold an older transfer, and the word counter has to start at 0 for
  // keep_transfer_word. Clearing by memset requires Record to stay a plain data type.
  std::memset(&r, 0, sizeof r);
  r.x = (uint16_t)x;
  r.y = (uint16_t)y;
  r.w = (uint16_t)w;
  r.h = (uint16_t)h;
  r.function = g_debug_current_func_addr;
  r.sp = reg(29);
  r.s1 = reg(17);
  r.frame = frame32();
}

// The first four words of a transfer are kept; all are counted.
template <class Count>
void keep_transfer_word(uint32_t (&data)[4], Count &count, uint32_t word) {
  // After six words, data holds the first four and count is 6.
  if (count < 4) data[count] = word;
  count++;
}
}  // namespace

// ---- recording ----

void gpu_diag_a0_begin(int x, int y, int w, int h) {
  // The slot is closed before the capacity test, so that once the history is full the words of a
  // further transfer are not added to an earlier record.
  d.a0_capture_slot = -1;
  if (d.a0_history_count >= GPU_A0_HISTORY_CAP) return;
  A0Record &r = d.a0_history[d.a0_history_count];
  start_transfer_record(r, x, y, w, h);
  r.ra = reg(31);
  r.s2 = reg(18);
  r.a0 = reg(4);
  r.a1 = reg(5);
  // Reads the ten guest stack words from sp + 4 to sp + 40. Without a CPU, sp is only the
  // placeholder 0, so the read is skipped and the words stay 0 from the clearing.
  if (debug_cpu_ptr)
    for (int i = 0; i < 10; i++) r.stack[i] = psx_read_word(r.sp + 4 + 4 * (uint32_t)i);
  // The record's index becomes the open slot and the count grows by one, which also makes the
  // record visible to the readers.
  d.a0_capture_slot = d.a0_history_count++;
}

void gpu_diag_a0_data(uint32_t word) {
  if (d.a0_capture_slot < 0) return;
  A0Record &r = d.a0_history[d.a0_capture_slot];
  keep_transfer_word(r.data, r.data_count, word);
}

void gpu_diag_a0_end(void) { d.a0_capture_slot = -1; }

void gpu_diag_c0_begin(int x, int y, int w, int h) {
  // There is no full test as for A0: the ring takes a new record for each transfer, and its total
  // keeps growing.
  start_transfer_record(d.c0_history.push(), x, y, w, h);
  d.c0_capture = 1;
}

void gpu_diag_c0_data(uint32_t word) {
  // The newest record has sequence number total - 1, so a total of 0 must be ruled out before the
  // subtraction.
  if (!d.c0_capture || d.c0_history.total == 0) return;
  C0Record &r = d.c0_history.at(d.c0_history.total - 1);
  keep_transfer_word(r.data, r.read_count, word);
}

void gpu_census_record(uint8_t op) {
  // The ring is needed before a row can be pushed. If it cannot be armed, the census switches
  // itself off; gpu_ws_census_set can switch it on again, and the next record then retries.
  if (!d.ws_census.arm()) {
    ws_census_on = 0;
    return;
  }
  int xs[4], ys[4];
  const int n = command_vertices(op, xs, ys);
  // Only the entries below n are filled in. For commands other than polygons n is 1, so xmin and
  // xmax both equal the first x.
  int xmin = xs[0], xmax = xs[0];
  for (int k = 1; k < n; k++) {
    xmin = xs[k] < xmin ? xs[k] : xmin;
    xmax = xs[k] > xmax ? xs[k] : xmax;
  }
  const int tagged = psx_ws_prim_is_tagged();
  CensusRow &r = d.ws_census.ring->push();
  r.frame = frame32();
  r.src = s_gpu.gp0_cmd_source_addr;
  // The two camera halfwords come from fixed addresses in the guest's scratchpad and are stored as
  // signed values.
  r.cam_x = (int16_t)psx_read_half(0x1F800176);
  r.cam_y = (int16_t)psx_read_half(0x1F800186);
  r.x = (int16_t)xs[0];
  r.y = (int16_t)ys[0];
  r.xmin = (int16_t)xmin;
  r.xmax = (int16_t)xmax;
  r.base_x = (int16_t)s_gpu.draw_area_left;
  r.opcode = op;
  r.tagged = (uint8_t)(tagged ? 1 : 0);
  // Lines and rectangles, opcodes 0x40 and up, are recorded in the census but do not count as
  // overhang, and neither do tagged primitives.
  if (op <= 0x3F && !tagged) {
    const int width = ws_disp_w();
    // One side beyond the 24-pixel margin is enough. With a width of 320, an xmin of -24 or an
    // xmax of 344 does not count, but -25 or 345 does.
    if (xmin < -24 || xmax > width + 24) note_overhang(ws_frame_now());
  }
}

void gpu_diag_shaded_quad(const int x[4], const int y[4], const uint32_t colour[4]) {
  // A full buffer keeps its first 32 quads and ignores later ones until the capture is armed
  // again.
  if (!sq_cap_armed || d.sq_cap_count >= GPU_SQ_CAPTURE_CAP) return;
  GpuShadedQuadCapture &c = d.sq_cap_buf[d.sq_cap_count++];
  for (int k = 0; k < 4; k++) {
    c.x[k] = x[k];
    c.y[k] = y[k];
    // Keeps the 24 colour bits and drops the top byte: 0x38112233 becomes 0x112233.
    c.colour[k] = colour[k] & 0xFFFFFF;
  }
}

// ---- readers ----

int gpu_get_a0_count(void) { return d.a0_history_count; }

// Index 0 is the oldest transfer. The three A0 readers return different fields of the same record
// for the same i. A bad index returns 0 and leaves the outputs untouched, and null outputs are
// skipped.
int gpu_get_a0_history(int i, int *x, int *y, int *w, int *h, uint32_t *data0, uint32_t *data1,
                       int *data_count) {
  if (i < 0 || i >= d.a0_history_count) return 0;
  const A0Record &r = d.a0_history[i];
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (w) *w = r.w;
  if (h) *h = r.h;
  if (data0) *data0 = r.data[0];
  if (data1) *data1 = r.data[1];
  if (data_count) *data_count = r.data_count;
  return 1;
}

int gpu_get_a0_extra(int i, uint32_t *function, uint32_t *sp, uint32_t *ra, uint32_t *s1,
                     uint32_t stack[10]) {
  if (i < 0 || i >= d.a0_history_count) return 0;
  const A0Record &r = d.a0_history[i];
  if (function) *function = r.function;
  if (sp) *sp = r.sp;
  if (ra) *ra = r.ra;
  if (s1) *s1 = r.s1;
  // The caller's array must have room for all ten words.
  if (stack) std::memcpy(stack, r.stack, sizeof r.stack);
  return 1;
}

int gpu_get_a0_src(int i, uint32_t *s2, uint32_t *a0, uint32_t *a1, uint32_t *frame) {
  if (i < 0 || i >= d.a0_history_count) return 0;
  const A0Record &r = d.a0_history[i];
  if (s2) *s2 = r.s2;
  if (a0) *a0 = r.a0;
  if (a1) *a1 = r.a1;
  if (frame) *frame = r.frame;
  return 1;
}

// Counts every transfer begun, including those the ring no longer holds; gpu_get_c0_count gives
// the number that can still be read.
uint64_t gpu_get_c0_total(void) { return d.c0_history.total; }

int gpu_get_c0_count(void) {
  return (int)d.c0_history.size();
}

namespace {
// Index 0 is the oldest record still held, so once the ring is full each new transfer shifts what
// an index refers to. The pointer leads into the live ring and should be used before another
// transfer begins.
const C0Record *c0_at(int i) {
  if (i < 0 || i >= gpu_get_c0_count()) return nullptr;
  return &d.c0_history.view().from_oldest((uint64_t)i);
}
}  // namespace

int gpu_get_c0_history(int i, int *x, int *y, int *w, int *h, uint32_t *function, uint32_t *sp,
                       uint32_t *s1, uint32_t *data0, uint32_t *data1, int *read_count) {
  const C0Record *r = c0_at(i);
  if (!r) return 0;
  if (x) *x = r->x;
  if (y) *y = r->y;
  if (w) *w = r->w;
  if (h) *h = r->h;
  if (function) *function = r->function;
  if (sp) *sp = r->sp;
  if (s1) *s1 = r->s1;
  if (data0) *data0 = r->data[0];
  if (data1) *data1 = r->data[1];
  if (read_count) *read_count = r->read_count;
  return 1;
}

uint32_t gpu_get_c0_frame(int i) {
  const C0Record *r = c0_at(i);
  // 0 also stands for a bad index, so check i against gpu_get_c0_count when frame 0 matters.
  return r ? r->frame : 0;
}

uint32_t gpu_get_opcode_count(uint8_t byte) { return s_gpu.gp0_opcode_count[byte]; }
uint64_t gpu_get_gp0_count(void) { return s_gpu.gp0_write_count; }

void gpu_get_gp0_stats(uint64_t *nop, uint64_t *fill, uint64_t *draw, uint64_t *env,
                       uint64_t *copy) {
  if (nop) *nop = s_gpu.gp0_nop_count;
  if (fill) *fill = s_gpu.gp0_fill_count;
  if (draw) *draw = s_gpu.gp0_draw_count;
  if (env) *env = s_gpu.gp0_env_count;
  if (copy) *copy = s_gpu.gp0_copy_count;
}

void gpu_gp0_ring_set_frozen(int) {}
uint32_t gpu_gp0_ring_dump_frame(uint32_t, GpuGp0RingEntry *, uint32_t) { return 0; }
uint64_t gpu_gp0_ring_total(void) { return 0; }
uint32_t gpu_gp0_ring_capacity(void) { return 0; }
// Matches command words 0..11 of GpuGp0RingEntry, even though the capacity is 0.
uint32_t gpu_gp0_ring_max_words(void) { return 12; }
void gpu_gp0_ring_frame_span(uint32_t *first, uint32_t *last) {
  if (first) *first = 0;
  if (last) *last = 0;
}

// Any nonzero flag is stored as 1. Rows already recorded stay available to the dump when recording
// stops.
int gpu_ws_census_set(int flag) {
  ws_census_on = flag ? 1 : 0;
  return ws_census_on;
}

uint64_t gpu_ws_census_seq(void) { return d.ws_census.view().total; }

uint32_t gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char *path) {
  // Tested before the file is opened, so an existing file is not truncated when there is no
  // census. A null path takes the same -1 result as a failed open.
  if (!d.ws_census.armed()) return 0;
  FILE *f = path ? std::fopen(path, "w") : nullptr;
  if (!f) return (uint32_t)-1;
  std::fputs("frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n", f);
  const qv::diag::RingView<CensusRow> rows = d.ws_census.view();
  uint32_t written = 0;
  for (uint64_t i = 0; i < rows.available(); i++) {
    const CensusRow &r = rows.from_oldest(i);
    // Both ends are included: 100 to 102 writes frames 100, 101 and 102. With no match the file
    // still gets its heading line, and the result is 0.
    if (r.frame < first_frame || r.frame > last_frame) continue;
    std::fprintf(f, "%u,0x%08X,%d,%d,%d,%d,%d,%d,%d,0x%02X,%u\n", r.frame, r.src, r.cam_x,
                 r.cam_y, r.x, r.y, r.xmin, r.xmax, r.base_x, r.opcode, r.tagged);
    written++;
  }
  std::fclose(f);
  return written;
}

void gpu_get_crtc_debug(int *x1, int *x2, int *y1, int *y2, int *h1, int *h2) {
  if (x1) *x1 = s_gpu.h_display_x1;
  if (x2) *x2 = s_gpu.h_display_x2;
  if (y1) *y1 = s_gpu.v_display_y1;
  if (y2) *y2 = s_gpu.v_display_y2;
  if (h1) *h1 = s_gpu.hres1;
  if (h2) *h2 = s_gpu.hres2;
}

void gpu_get_draw_area(int32_t out[6]) {
  if (!out) return;
  out[0] = s_gpu.draw_area_left;
  out[1] = s_gpu.draw_area_top;
  out[2] = s_gpu.draw_area_right;
  out[3] = s_gpu.draw_area_bottom;
  out[4] = s_gpu.draw_offset_x;
  out[5] = s_gpu.draw_offset_y;
}

uint16_t gpu_vram_peek(uint32_t x, uint32_t y) {
  // Outside VRAM the result is 0, which is also a possible pixel value.
  if (x >= GPU_VRAM_WIDTH || y >= GPU_VRAM_HEIGHT) return 0;
  // Goes through the backend's read function, not through the array that gpu_get_vram_ptr hands
  // out.
  return gr_vram_read((int)x, (int)y);
}

uint16_t *gpu_get_vram_ptr(void) { return vram; }
size_t gpu_get_vram_bytes(void) { return GPU_VRAM_BYTES; }

// Arming again discards the quads captured before.
void gpu_arm_shaded_quad_capture(void) {
  sq_cap_armed = 1;
  d.sq_cap_count = 0;
}

// Reading ends the capture even when out is null. The quads and their count remain until the next
// arming, so a caller may ask for the count first and copy afterwards. out needs room for up to
// GPU_SQ_CAPTURE_CAP entries.
int gpu_get_shaded_quad_capture(GpuShadedQuadCapture *out) {
  sq_cap_armed = 0;
  if (out) std::memcpy(out, d.sq_cap_buf, sizeof(GpuShadedQuadCapture) * d.sq_cap_count);
  return d.sq_cap_count;
}

// The 20 bytes are the five 32-bit words that gpu_cosim_snapshot_write puts first. Changing that
// header means changing this size and the offset there too.
size_t gpu_cosim_snapshot_bytes(void) { return 20 + gpu_snapshot_bytes(); }

void gpu_cosim_snapshot_write(uint8_t *buffer) {
  if (!buffer) return;
  const uint32_t head[5] = {(uint32_t)s_gpu.texpage_x, (uint32_t)s_gpu.texpage_y, (uint32_t)s_gpu.semi_transparency,
                            (uint32_t)s_gpu.texpage_colors, (uint32_t)s_gpu.dither_enabled};
  // Bytes are written lowest first whatever the host's byte order, so 0x140 becomes 40 01 00 00.
  for (int i = 0; i < 5; i++)
    for (int b = 0; b < 4; b++) buffer[4 * i + b] = (uint8_t)(head[i] >> (8 * b));
  gpu_snapshot_write(buffer + 20);
}

namespace {
// Appends to a NUL-terminated buffer, cutting at its end.
struct DumpText {
  char *buf;
  size_t size, len;
  bool failed;
  // fmt must take exactly a string and then an unsigned long long, in that order.
  void add(const char *fmt, const char *name, unsigned long long v) {
    // With one byte left there is room only for the terminating NUL.
    if (failed || len + 1 >= size) return;
    const int n = std::snprintf(buf + len, size - len, fmt, name, v);
    if (n < 0) {
      failed = true;
      return;
    }
    // snprintf returns the length the whole text would have had, so len is clipped to what fitted.
    // With size 16, len 10 and a 9-character text, five characters fit and len becomes 15, the
    // place of the NUL.
    len += (size_t)n < size - len ? (size_t)n : size - len - 1;
  }
};
}  // namespace

void gpu_cosim_dump(char *buffer, size_t size) {
  if (!buffer || size < 1) return;
  buffer[0] = 0;
  DumpText t{buffer, size, 0, false};
  // The step through uint32_t stops sign extension: -1 prints as ffffffff and not as sixteen
  // digits.
  auto v32 = [](int32_t v) { return (unsigned long long)(uint32_t)v; };
  const struct {
    const char *name;
    unsigned long long value;
  } head[] = {
      {"texpage_x", v32(s_gpu.texpage_x)}, {"texpage_y", v32(s_gpu.texpage_y)},
      {"semi_transparency", v32(s_gpu.semi_transparency)}, {"texpage_colors", v32(s_gpu.texpage_colors)},
      {"dither_enabled", v32(s_gpu.dither_enabled)}, {"draw_to_display", v32(s_gpu.draw_to_display)},
      {"texture_disable", v32(s_gpu.texture_disable)}, {"texture_window_value", v32(s_gpu.texture_window_value)},
      {"set_mask_bit", v32(s_gpu.set_mask_bit)}, {"check_mask_bit", v32(s_gpu.check_mask_bit)},
      {"interlace_field", v32(s_gpu.interlace_field)}, {"reverse_flag", v32(s_gpu.reverse_flag)},
      {"draw_area_left", v32(s_gpu.draw_area_left)}, {"draw_area_top", v32(s_gpu.draw_area_top)},
      {"draw_area_right", v32(s_gpu.draw_area_right)}, {"draw_area_bottom", v32(s_gpu.draw_area_bottom)},
      {"draw_offset_x", v32(s_gpu.draw_offset_x)}, {"draw_offset_y", v32(s_gpu.draw_offset_y)},
      {"hres1", v32(s_gpu.hres1)}, {"hres2", v32(s_gpu.hres2)}, {"vres", v32(s_gpu.vres)},
      {"video_mode", v32(s_gpu.video_mode)}, {"display_depth", v32(s_gpu.display_depth)},
      {"vertical_interlace", v32(s_gpu.vertical_interlace)}, {"display_disabled", v32(s_gpu.display_disabled)},
      {"irq1_flag", v32(s_gpu.irq1_flag)}, {"dma_direction", v32(s_gpu.dma_direction)}, {"lcf", v32(s_gpu.lcf)},
      {"display_area_x", v32(s_gpu.display_area_x)}, {"display_area_y", v32(s_gpu.display_area_y)},
      {"h_display_x1", v32(s_gpu.h_display_x1)}, {"h_display_x2", v32(s_gpu.h_display_x2)},
      {"v_display_y1", v32(s_gpu.v_display_y1)}, {"v_display_y2", v32(s_gpu.v_display_y2)},
      {"gpuread_latch", s_gpu.gpuread_latch}, {"gp0_state", v32(s_gpu.gp0_state)},
  };
  for (const auto &r : head) t.add(" %s %llx", r.name, r.value);
  // These names carry an index, which DumpText::add cannot format, so the loop repeats its cutting
  // rule. It sits between the two tables to keep the fields in their output order.
  for (int i = 0; i < GP0_CMD_BUF_WORDS; i++) {
    if (t.failed || t.len + 1 >= t.size) break;
    const int n = std::snprintf(buffer + t.len, t.size - t.len, " gp0_cmd_buf%d %08x", i, s_gpu.gp0_cmd_buf[i]);
    if (n < 0) t.failed = true;
    else t.len += (size_t)n < t.size - t.len ? (size_t)n : t.size - t.len - 1;
  }
  const struct {
    const char *name;
    unsigned long long value;
  } tail[] = {
      {"gp0_words_collected", v32(s_gpu.gp0_words_collected)}, {"gp0_words_needed", v32(s_gpu.gp0_words_needed)},
      {"gp0_next_source_addr", s_gpu.gp0_next_source_addr}, {"gp0_cmd_source_addr", s_gpu.gp0_cmd_source_addr},
      {"polyline_color", s_gpu.polyline_color}, {"polyline_prev_x", v32(s_gpu.polyline_prev_x)},
      {"polyline_prev_y", v32(s_gpu.polyline_prev_y)}, {"polyline_prev_c", s_gpu.polyline_prev_c},
      {"polyline_semi_trans", v32(s_gpu.polyline_semi_trans)}, {"polyline_has_prev", v32(s_gpu.polyline_has_prev)},
      {"vram_write_x", s_gpu.vram_write_x}, {"vram_write_y", s_gpu.vram_write_y}, {"vram_write_w", s_gpu.vram_write_w},
      {"vram_write_h", s_gpu.vram_write_h}, {"vram_write_col", s_gpu.vram_write_col},
      {"vram_write_row", s_gpu.vram_write_row}, {"vram_write_remaining", s_gpu.vram_write_remaining},
      {"vram_read_active", v32(s_gpu.vram_read_active)}, {"vram_read_x", s_gpu.vram_read_x},
      {"vram_read_y", s_gpu.vram_read_y}, {"vram_read_w", s_gpu.vram_read_w}, {"vram_read_h", s_gpu.vram_read_h},
      {"vram_read_col", s_gpu.vram_read_col}, {"vram_read_row", s_gpu.vram_read_row},
  };
  for (const auto &r : tail) t.add(" %s %llx", r.name, r.value);
  // The newline needs a byte besides the NUL. A text that fills the buffer ends without one.
  if (!t.failed && t.len + 1 < t.size) {
    buffer[t.len++] = '\n';
    buffer[t.len] = 0;
  }
  // After a formatting error the caller gets an empty string, not a partial dump.
  if (t.failed) buffer[0] = 0;
}
