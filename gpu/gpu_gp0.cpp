// gpu/gpu_gp0.cpp — the GP0 command stream: word counts, the assembly state
// machine (commands, the CPU-to-VRAM pixel stream, polylines), fills,
// copies, transfers, the environment commands and GPUREAD.
#include "gpu/gpu.h"

#include "diag/crash/fatal.h"
#include "diag/guest/guest_view.h"
#include "diag/trace/gpu_timeline.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_diag_record.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_vram_dirty.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/qv_assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using qv::gpu::s_gpu;

using qv::gpu::ws::ws_tracking;

namespace {
// Only the top four bits of each halfword are compared, so 0x55555555 ends a polyline as well as
// 0x50005000.
constexpr uint32_t kPolylineEnd = 0x50005000;
constexpr uint32_t kPolylineEndMask = 0xF000F000;

// The CPU-to-VRAM rectangle as one row-major block, handed to the backend at
// commit: one full VRAM's worth.
uint16_t vram_write_pixels[GPU_VRAM_PIXELS];

// fmt must take the opcode and then the word, in that order; a longer message is cut to the
// buffer.
[[noreturn]] void gp0_fatal(const char *fmt, uint8_t opcode, uint32_t word) {
  char msg[96];
  std::snprintf(msg, sizeof msg, fmt, opcode, word);
  psx_fatal_halt(msg);
}

// Restores the execution-phase marker on every way out of a GP0 word.
struct ExecPhase {
  int saved;
  ExecPhase() : saved(g_exec_phase) { g_exec_phase = 4; }
  ~ExecPhase() { g_exec_phase = saved; }
};

bool is_fb_base(int x) {
  for (int i = 0; i < s_gpu.ws_fb_n; i++)
    if (s_gpu.ws_fb_base[i] == x) return true;
  return false;
}

// Set by tests: every word of the pixel stream takes the pixel-by-pixel form.
bool pixel_stream_plain = false;

// The stream's two pixels of a word, one at a time: the mask check reads
// each destination through the backend.
void pixel_stream_pixels(uint32_t word) {
  // The low halfword is the left pixel. Coordinates wrap at the VRAM edges, while the cursor
  // itself stays relative to the rectangle.
  for (int half = 0; half < 2; half++) {
    const uint16_t pix = (uint16_t)(half ? word >> 16 : word & 0xFFFF);
    const int x = (s_gpu.vram_write_x + s_gpu.vram_write_col) & 1023;
    const int y = (s_gpu.vram_write_y + s_gpu.vram_write_row) & 511;
    // A protected pixel is left unwritten, but the cursor still moves past it.
    if (!(s_gpu.check_mask_bit && (gr_vram_read(x, y) & 0x8000))) {
      vram[y * GPU_VRAM_WIDTH + x] = s_gpu.set_mask_bit ? (uint16_t)(pix | 0x8000) : pix;
      gpu_vram_dirty_mark_row((unsigned)y);
    }
    if (++s_gpu.vram_write_col >= s_gpu.vram_write_w) {
      s_gpu.vram_write_col = 0;
      if (++s_gpu.vram_write_row >= s_gpu.vram_write_h) {
        // Returning here matters: the commit has zeroed vram_write_remaining, and the decrement
        // below must not run on that zero.
        gp0_commit_cpu_to_vram();  // the rest of the word is ignored
        return;
      }
    }
  }
  if (--s_gpu.vram_write_remaining == 0) gp0_commit_cpu_to_vram();
}

// Without the mask check, a word whose two pixels fall on one row of the
// rectangle is written at once; the cursor moves as the two single steps
// would move it.
void pixel_stream_word(uint32_t word) {
  // The transfer's start (or a validated snapshot) put the cursor inside its
  // rectangle with words still to come; the commit leaves this state.
  QV_ASSERT_HOT(s_gpu.vram_write_remaining > 0 && s_gpu.vram_write_col < s_gpu.vram_write_w &&
                s_gpu.vram_write_row < s_gpu.vram_write_h);
  if (s_gpu.vram_write_remaining > 0) gpu_diag_a0_data(word);
  const int col = s_gpu.vram_write_col, w = s_gpu.vram_write_w;
  // A word that straddles two rows needs two single steps: with w = 3 and col = 2, its second
  // pixel starts the next row. A rectangle one pixel wide always comes this way.
  if (s_gpu.check_mask_bit || pixel_stream_plain || col + 2 > w) {
    pixel_stream_pixels(word);
    return;
  }
  const int row = s_gpu.vram_write_row;
  const int x = (s_gpu.vram_write_x + col) & 1023, y = (s_gpu.vram_write_y + row) & 511;
  const uint16_t set = s_gpu.set_mask_bit ? 0x8000 : 0;
  uint16_t *line = vram + y * GPU_VRAM_WIDTH;
  line[x] = (uint16_t)(word | set);
  // The second pixel wraps on its own: when x is 1023 it lands in column 0 of the same line.
  line[(x + 1) & 1023] = (uint16_t)(word >> 16 | set);
  gpu_vram_dirty_mark_row((unsigned)y);
  // col + 2 cannot exceed w here, so the other branch means the row is exactly full.
  if (col + 2 < w) {
    s_gpu.vram_write_col = (uint16_t)(col + 2);
  } else {
    s_gpu.vram_write_col = 0;
    s_gpu.vram_write_row = (uint16_t)(row + 1);
    if (row + 1 >= s_gpu.vram_write_h) {
      gp0_commit_cpu_to_vram();  // the rest of the word is ignored
      return;
    }
  }
  if (--s_gpu.vram_write_remaining == 0) gp0_commit_cpu_to_vram();
}

// Gives the vertex with the drawing offset already added, so the stored previous vertex is not
// offset again.
void polyline_vertex(uint32_t word, int32_t *x, int32_t *y) {
  parse_vertex(word, x, y);
  *x += s_gpu.draw_offset_x;
  *y += s_gpu.draw_offset_y;
}

// Measures from the previous vertex. A segment that is too long is not drawn, but its end still
// becomes the start of the next one.
bool segment_too_long(int32_t x, int32_t y) {
  return std::abs(x - s_gpu.polyline_prev_x) > 1023 || std::abs(y - s_gpu.polyline_prev_y) > 511;
}

// The command word carries the first colour as well as the opcode. Polylines do not pass through
// gp0_execute_command, so the draw and opcode counts are kept here.
void start_polyline(uint8_t op, uint32_t word) {
  s_gpu.polyline_has_prev = 0;
  s_gpu.polyline_color = s_gpu.polyline_prev_c = gpu_color15(word);
  s_gpu.polyline_semi_trans = (word >> 25) & 1;
  gr_set_semi_transparency(s_gpu.polyline_semi_trans, s_gpu.semi_transparency);
  s_gpu.gp0_draw_count++;
  s_gpu.gp0_opcode_count[op]++;
  s_gpu.gp0_state = (op & 0x10) ? GP0_POLYLINE_SHADED : GP0_POLYLINE_MONO;
}
}  // namespace

// Takes one word after the polyline's command. polyline_has_prev is the phase: in the mono form it
// counts vertices up to 2, in the shaded form it tells whether a colour or a vertex comes next.
void gpu_polyline_word(uint32_t word) {
  int32_t x, y;
  if (s_gpu.gp0_state == GP0_POLYLINE_MONO) {
    // The end code is accepted only after two vertices; before that the same bits are read as a
    // vertex.
    if (s_gpu.polyline_has_prev > 1 && (word & kPolylineEndMask) == kPolylineEnd) {
      s_gpu.gp0_state = GP0_WAIT_COMMAND;
      return;
    }
    polyline_vertex(word, &x, &y);
    if (s_gpu.polyline_has_prev > 0) {
      if (!segment_too_long(x, y))
        gr_draw_line(s_gpu.polyline_prev_x, s_gpu.polyline_prev_y, x, y, s_gpu.polyline_color);
      s_gpu.polyline_has_prev = 2;
    } else {
      s_gpu.polyline_has_prev = 1;
    }
    s_gpu.polyline_prev_x = x;
    s_gpu.polyline_prev_y = y;
    return;
  }
  // Shaded: phase 0 first vertex, 1 and 3 colour (3 may end), 2 vertex.
  switch (s_gpu.polyline_has_prev) {
    case 0:
      polyline_vertex(word, &s_gpu.polyline_prev_x, &s_gpu.polyline_prev_y);
      // The first vertex uses the colour from the command word, so a shaded line arrives as
      // command, vertex, colour, vertex, and then colour and vertex pairs until the end code.
      s_gpu.polyline_prev_c = s_gpu.polyline_color;
      s_gpu.polyline_has_prev = 1;
      break;
    case 1:
    case 3:
      // The end code is looked for only where a colour is due, so a vertex with the same bits does
      // not end the line.
      if (s_gpu.polyline_has_prev == 3 && (word & kPolylineEndMask) == kPolylineEnd) {
        s_gpu.gp0_state = GP0_WAIT_COMMAND;
        return;
      }
      s_gpu.polyline_color = gpu_color15(word);
      s_gpu.polyline_has_prev = 2;
      break;
    default:
      polyline_vertex(word, &x, &y);
      if (!segment_too_long(x, y))
        gr_draw_shaded_line(s_gpu.polyline_prev_x, s_gpu.polyline_prev_y, s_gpu.polyline_prev_c, x, y,
                            s_gpu.polyline_color);
      s_gpu.polyline_prev_x = x;
      s_gpu.polyline_prev_y = y;
      // The end of this segment becomes the start of the next, in colour as well as position.
      s_gpu.polyline_prev_c = s_gpu.polyline_color;
      s_gpu.polyline_has_prev = 3;
      break;
  }
}

// Counts include the command word itself. -1 marks a polyline, whose length is known only at its
// end code, and 0 marks an unknown opcode.
int gp0_command_word_count(uint8_t op) {
  if (op == 0x02) return 3;
  if (op < 0x20) return 1;
  if (op < 0x40) {
    // Opcode 2Ch picks entry 3: one command word plus four pairs of vertex and texture words make
    // 9.
    static const int8_t kPolygon[8] = {4, 7, 5, 9, 6, 9, 8, 12};  // by bits 2-4
    static_assert(GP0_CMD_BUF_WORDS >= 12, "the longest command, a shaded textured quad, fits the buffer");
    return kPolygon[(op >> 2) & 7];
  }
  if (op < 0x60) {
    if (op & 0x08) return -1;
    return (op & 0x10) ? 4 : 3;
  }
  if (op < 0x80) {
    // Opcode 64h picks entry 1: command, position, texture word and size make 4. The fixed-size
    // forms carry no size word.
    static const int8_t kRect[8] = {3, 4, 2, 3, 2, 3, 2, 3};  // by bits 2-4
    return kRect[(op >> 2) & 7];
  }
  if (op < 0xA0) return 4;
  if (op < 0xE0) return 3;
  if (op < 0xF0 || op == 0xFF) return 1;
  return 0;
}

int gpu_gp0_command_word_count(uint8_t opcode) { return gp0_command_word_count(opcode); }

void gpu_pixel_stream_use_plain_form(int on) { pixel_stream_plain = on != 0; }

void parse_vertex(uint32_t word, int32_t *x, int32_t *y) {
  *y = gpu_sext11(word >> 16);
  bool wide = false;
  // The wide form keeps all 16 bits of x: 0x0500 is 1280, beyond the -1024 to 1023 that 11 signed
  // bits can hold. It needs a known source address, and y never takes it.
  if (s_gpu.gp0_cmd_source_addr != GP0_SOURCE_UNKNOWN) {
    if (ws_bg2d_host_arena_exists() && ws_bg2d_host_packet(s_gpu.gp0_cmd_source_addr)) wide = true;
    else if (ws_mode == 2 && !gpu_ws_present_native_43() && ws_primitive_world_role()) wide = true;
  }
  *x = wide ? (int32_t)(int16_t)(word & 0xFFFF) : gpu_sext11(word);
}

// The entry for every GP0 word: gp0_state decides whether it starts a command, is a parameter,
// holds two pixels or continues a polyline.
void gpu_write_gp0(uint32_t word) {
  s_gpu.gp0_write_count++;
  ExecPhase phase;
  switch (s_gpu.gp0_state) {
    case GP0_WAIT_COMMAND: {
      const uint8_t op = (uint8_t)(word >> 24);
      const int count = gp0_command_word_count(op);
      if (count == 0) gp0_fatal("GPU GP0 unknown command 0x%02X (word 0x%08X)", op, word);
      if (count < 0) {
        start_polyline(op, word);
        return;
      }
      s_gpu.gp0_cmd_buf[0] = word;
      // Latched from the first word, so address changes while the parameters arrive do not affect
      // how the command's vertices are parsed.
      s_gpu.gp0_cmd_source_addr = s_gpu.gp0_next_source_addr;
      if (count == 1) {
        s_gpu.gp0_words_collected = s_gpu.gp0_words_needed = 1;
        gp0_execute_command();
      } else {
        s_gpu.gp0_state = GP0_COLLECT_PARAMS;
        s_gpu.gp0_words_collected = 1;
        s_gpu.gp0_words_needed = count;
      }
      return;
    }
    case GP0_COLLECT_PARAMS:
      QV_ASSERT_HOT(s_gpu.gp0_words_collected < s_gpu.gp0_words_needed &&
                    s_gpu.gp0_words_needed <= GP0_CMD_BUF_WORDS);
      s_gpu.gp0_cmd_buf[s_gpu.gp0_words_collected++] = word;
      if (s_gpu.gp0_words_collected >= s_gpu.gp0_words_needed) {
        // The state goes back before the command runs, because an upload command sets
        // GP0_CPU_TO_VRAM itself; resetting afterwards would turn its pixels into commands.
        s_gpu.gp0_state = GP0_WAIT_COMMAND;
        gp0_execute_command();
      }
      return;
    case GP0_CPU_TO_VRAM:
      pixel_stream_word(word);
      return;
    // What is left is the two polyline states.
    default:
      gpu_polyline_word(word);
      return;
  }
}

// Runs the complete command in gp0_cmd_buf. Notes and counters come before the dispatch, so a
// command drawn twice for the split screen is still counted once.
void gp0_execute_command(void) {
  const uint8_t op = (uint8_t)(s_gpu.gp0_cmd_buf[0] >> 24);
  s_gpu.gp0_opcode_count[op]++;

  ws_bg_phase_note(op);
  if (ws_census_on && op >= 0x20 && op <= 0x7F) gpu_census_record(op);
  if (g_dbg_mode >= 0 && op >= 0x20 && op <= 0x7F) ws_dbg_match_note(op);
  if (ws_view_camera_addr != 0 || ws_bg2d_host_arena_exists()) ws_view_execute_command(op);
  if (ws_mode == 2) ws_bdx_note_command(op);

  if (op <= 0x01) s_gpu.gp0_nop_count++;
  else if (op == 0x02) s_gpu.gp0_fill_count++;
  else if (op >= 0x20 && op <= 0x7F) s_gpu.gp0_draw_count++;
  else if (op >= 0x80 && op <= 0xDF) s_gpu.gp0_copy_count++;
  else if (op >= 0xE1 && op <= 0xE6) s_gpu.gp0_env_count++;

  // Quads and rectangles only; triangles and lines are never duplicated.
  const bool quad_or_rect = (op >= 0x28 && op <= 0x2F) || (op >= 0x38 && op <= 0x3F) || op >= 0x60;
  if (quad_or_rect && op <= 0x7F && ws_split_ui_duplicate(op)) {
    // shared_ui_copy tells the drawing code which copy is being drawn, 0 or 1. It must return to
    // -1 afterwards, or later commands would be taken for a copy.
    ws_tracking.shared_ui_copy = 0;
    gp0_dispatch_command(op);
    ws_tracking.shared_ui_copy = 1;
    gp0_dispatch_command(op);
    ws_tracking.shared_ui_copy = -1;
    return;
  }
  gp0_dispatch_command(op);
}

namespace {

// GP0(02h): a fill, in 16-pixel columns, mirrored onto a native-wide surface.
void gp0_fill(uint32_t w0, uint32_t w1, uint32_t w2) {
  // x drops to a multiple of 16 and the width rounds up to one: 17 becomes 32, and 0x3FF becomes
  // 1024. Unlike copies and transfers, a zero size stays zero.
  const int x = (int)(w1 & 0x3F0), y = (int)((w1 >> 16) & 0x1FF);
  const int width = (int)(((w2 & 0x3FF) + 15) & ~15u), height = (int)((w2 >> 16) & 0x1FF);
  const uint16_t colour = gpu_color15(w0);
  gr_fill_rect(x, y, width, height, colour);
  gpu_timeline_note(9, w1 & 0x01FF03F0, (w2 & 0x01FF0000) | (uint32_t)width);
  if (ws_native_wide_active() && (is_fb_base(x) || ws_viewport_draw_target(x)))
    gr_wide_clear(x, y, height, colour);
}

// GP0(80h..9Fh): a VRAM to VRAM copy; zero sizes mean the whole extent.
void gp0_copy(uint32_t w1, uint32_t w2) {
  const int sx = (int)(w1 & 0x3FF), sy = (int)((w1 >> 16) & 0x1FF);
  const int dx = (int)(w2 & 0x3FF), dy = (int)((w2 >> 16) & 0x1FF);
  const uint32_t w3 = s_gpu.gp0_cmd_buf[3];
  // A width of 1024 has its ten low bits clear, so it arrives as zero and is restored here; a
  // height of 512 works the same way.
  const int width = (w3 & 0x3FF) ? (int)(w3 & 0x3FF) : 1024;
  const int height = ((w3 >> 16) & 0x1FF) ? (int)((w3 >> 16) & 0x1FF) : 512;
  gr_copy_rect(sx, sy, dx, dy, width, height);
}

// GP0(A0h..DFh): a transfer from or to the CPU begins.
void gp0_transfer_begin(uint8_t op, uint32_t w1, uint32_t w2) {
  const int x = (int)(w1 & 0x3FF), y = (int)((w1 >> 16) & 0x1FF);
  const int width = (w2 & 0x3FF) ? (int)(w2 & 0x3FF) : 1024;
  const int height = ((w2 >> 16) & 0x1FF) ? (int)((w2 >> 16) & 0x1FF) : 512;
  if (op <= 0xBF) {
    s_gpu.vram_write_x = (uint16_t)x;
    s_gpu.vram_write_y = (uint16_t)y;
    s_gpu.vram_write_w = (uint16_t)width;
    s_gpu.vram_write_h = (uint16_t)height;
    gr_vram_upload_begin(x, y, width, height);
    gpu_diag_a0_begin(x, y, width, height);
    s_gpu.vram_write_col = s_gpu.vram_write_row = 0;
    // Two pixels per word, rounded up: a 3 by 3 rectangle has 9 pixels and takes 5 words.
    s_gpu.vram_write_remaining = (uint32_t)(width * height + 1) / 2;
    s_gpu.gp0_state = GP0_CPU_TO_VRAM;
  } else {
    // A read leaves gp0_state alone, so GP0 goes on accepting commands while gpu_read_gpuread
    // drains the rectangle.
    s_gpu.vram_read_x = (uint16_t)x;
    s_gpu.vram_read_y = (uint16_t)y;
    s_gpu.vram_read_w = (uint16_t)width;
    s_gpu.vram_read_h = (uint16_t)height;
    s_gpu.vram_read_col = s_gpu.vram_read_row = 0;
    s_gpu.vram_read_active = 1;
    gpu_diag_c0_begin(x, y, width, height);
  }
}

// GP0(E1h..E6h): drawing environment; false for any other command.
bool gp0_environment(uint8_t op, uint32_t w0) {
  switch (op) {
    case 0xE1:
      s_gpu.texpage_x = (int32_t)(w0 & 15);
      s_gpu.texpage_y = (int32_t)((w0 >> 4) & 1);
      s_gpu.semi_transparency = (int32_t)((w0 >> 5) & 3);
      s_gpu.texpage_colors = (int32_t)((w0 >> 7) & 3);
      s_gpu.dither_enabled = (int32_t)((w0 >> 9) & 1);
      s_gpu.draw_to_display = (int32_t)((w0 >> 10) & 1);
      s_gpu.texture_disable = (int32_t)((w0 >> 11) & 1);
      gr_set_dither(s_gpu.dither_enabled);
      return true;
    case 0xE2:
      s_gpu.texture_window_value = (int32_t)(w0 & 0xFFFFF);
      gr_set_texture_window((uint32_t)s_gpu.texture_window_value);
      return true;
    case 0xE3:
      s_gpu.draw_area_left = (int32_t)(w0 & 0x3FF);
      s_gpu.draw_area_top = (int32_t)((w0 >> 10) & 0x3FF);
      ws_split_note_draw_area();
      // Each corner command sends the whole rectangle, so between E3h and E4h the backend holds
      // one new corner and one old.
      gr_set_draw_area(s_gpu.draw_area_left, s_gpu.draw_area_top, s_gpu.draw_area_right, s_gpu.draw_area_bottom);
      ws_nw_sync_target();
      gpu_timeline_note(3, (uint32_t)s_gpu.draw_area_left, (uint32_t)s_gpu.draw_area_top);
      return true;
    case 0xE4:
      s_gpu.draw_area_right = (int32_t)(w0 & 0x3FF);
      s_gpu.draw_area_bottom = (int32_t)((w0 >> 10) & 0x3FF);
      ws_split_note_draw_area();
      gr_set_draw_area(s_gpu.draw_area_left, s_gpu.draw_area_top, s_gpu.draw_area_right, s_gpu.draw_area_bottom);
      ws_nw_sync_target();
      return true;
    case 0xE5:
      s_gpu.draw_offset_x = gpu_sext11(w0);
      // y sits in the eleven bits above x.
      s_gpu.draw_offset_y = gpu_sext11(w0 >> 11);
      // Count, minimum and maximum cover one frame; gpu_vblank_tick publishes and resets them.
      s_gpu.frame.offy_count++;
      if (s_gpu.draw_offset_y < s_gpu.frame.offy_min) s_gpu.frame.offy_min = s_gpu.draw_offset_y;
      if (s_gpu.draw_offset_y > s_gpu.frame.offy_max) s_gpu.frame.offy_max = s_gpu.draw_offset_y;
      gr_set_draw_offset(s_gpu.draw_offset_x, s_gpu.draw_offset_y);
      return true;
    case 0xE6:
      s_gpu.set_mask_bit = (int32_t)(w0 & 1);
      s_gpu.check_mask_bit = (int32_t)((w0 >> 1) & 1);
      gr_set_mask_bits(s_gpu.set_mask_bit, s_gpu.check_mask_bit);
      return true;
    default:
      return false;
  }
}

}  // namespace

void gp0_dispatch_command(uint8_t op) {
  // A shorter command leaves older words in the buffer, so w1 and w2 are passed on only to
  // commands that carry them.
  const uint32_t w0 = s_gpu.gp0_cmd_buf[0], w1 = s_gpu.gp0_cmd_buf[1], w2 = s_gpu.gp0_cmd_buf[2];
  if (op >= 0x20 && op <= 0x7F && !((op >= 0x48 && op <= 0x4F) || (op >= 0x58 && op <= 0x5F))) {
    gpu_draw_command(op);
    return;
  }
  // Opcodes 00h to 1Eh other than 02h, and E0h, E7h to EFh and FFh, pass through without effect.
  // Whatever is left over, such as 1Fh, halts.
  if (op == 0x02)
    gp0_fill(w0, w1, w2);
  else if (op >= 0x80 && op <= 0x9F)
    gp0_copy(w1, w2);
  else if (op >= 0xA0 && op <= 0xDF)
    gp0_transfer_begin(op, w1, w2);
  else if (!gp0_environment(op, w0) && !(op <= 0x1E || op == 0xE0 || (op >= 0xE7 && op <= 0xEF) || op == 0xFF))
    gp0_fatal("GPU GP0 unimplemented command 0x%02X (word 0x%08X)", op, w0);
}

// Ends an upload: gathers the finished rectangle, hands it to the backend and returns the stream
// to waiting for commands. The pixels are read back from vram, so the block already reflects the
// mask-bit settings.
void gp0_commit_cpu_to_vram(void) {
  const int x = s_gpu.vram_write_x, y = s_gpu.vram_write_y, w = s_gpu.vram_write_w, h = s_gpu.vram_write_h;
  QV_ASSERT(w >= 1 && w <= GPU_VRAM_WIDTH && h >= 1 && h <= GPU_VRAM_HEIGHT);  // fits vram_write_pixels
  for (int j = 0; j < h; j++) {
    const uint16_t *line = vram + ((y + j) & 511) * GPU_VRAM_WIDTH;
    uint16_t *out = vram_write_pixels + (size_t)j * w;
    // A rectangle that stays within the row is copied line by line in one piece; one that crosses
    // the right edge is gathered pixel by pixel with wrapping. Rows wrap at 512 in both cases.
    if (x + w <= GPU_VRAM_WIDTH) {
      std::memcpy(out, line + x, (size_t)w * sizeof(uint16_t));
      continue;
    }
    for (int i = 0; i < w; i++) out[i] = line[(x + i) & 1023];
  }
  gr_vram_upload_commit(x, y, w, h, vram_write_pixels);
  // Only uploads at least 256 wide, made while no hold is running, extend the 24-bit span. It only
  // grows here, until gpu_depth24_upload_span_reset: uploads ending at 480 and then 400 leave it
  // at 480.
  if (s_gpu.display_depth && w >= 256 && s_gpu.s_d24_present_hold <= 0) {
    const int right = x + w < 1024 ? x + w : 1024;
    if (right > s_gpu.s_d24_upload_x1) s_gpu.s_d24_upload_x1 = right;
  }
  s_gpu.gp0_state = GP0_WAIT_COMMAND;
  s_gpu.vram_write_remaining = 0;
  gpu_diag_a0_end();
  g_gpu_services.text_vram_upload(x, y, w, h);
}

// Returns two pixels per read, the first in the low half. With no transfer active it repeats the
// latched value.
uint32_t gpu_read_gpuread(void) {
  if (!s_gpu.vram_read_active) return s_gpu.gpuread_latch;
  QV_ASSERT_HOT(s_gpu.vram_read_col < s_gpu.vram_read_w && s_gpu.vram_read_row < s_gpu.vram_read_h);
  uint32_t value = 0;
  // The loop also stops at the last pixel, so an odd pixel count leaves the top half of the final
  // word zero.
  for (int half = 0; half < 2 && s_gpu.vram_read_active; half++) {
    const int x = (s_gpu.vram_read_x + s_gpu.vram_read_col) & 1023;
    const int y = (s_gpu.vram_read_y + s_gpu.vram_read_row) & 511;
    value |= (uint32_t)gr_vram_read(x, y) << (16 * half);
    if (++s_gpu.vram_read_col >= s_gpu.vram_read_w) {
      s_gpu.vram_read_col = 0;
      if (++s_gpu.vram_read_row >= s_gpu.vram_read_h) s_gpu.vram_read_active = 0;
    }
  }
  gpu_diag_c0_data(value);
  s_gpu.gpuread_latch = value;
  return value;
}

// Only stores the address; the next word that starts a buffered command picks it up.
void gpu_set_gp0_source(uint32_t guest_addr) { s_gpu.gp0_next_source_addr = guest_addr; }

void gpu_set_gp0_linked_list_node(uint32_t, int empty) {
  // Empty nodes do not advance the rank, which wraps from 65535 to 0.
  if (!empty) s_gpu.gp0_ot_rank = (uint16_t)(s_gpu.gp0_ot_rank + 1);
}

// Hands out the live VRAM array, not a copy. Writes through it bypass the dirty-row marks and the
// backend.
uint16_t *gpu_get_vram(void) { return vram; }
