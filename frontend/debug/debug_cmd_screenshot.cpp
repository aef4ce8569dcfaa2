// The screenshot, wide capture and display-ring commands: the displayed
// picture at native size, at the renderer's internal resolution and across the
// widescreen surface, the presented window contents, a fixed VRAM band, the
// host's on-screen-message image, and the display ring's frames as PNG files
// or raw VRAM. Every PNG is 8-bit RGB; a path a client names stays inside the
// current folder (diag/server/debug_output.h), and an existing file is
// replaced.
//
// Index: helpers; display captures; wide captures; VRAM band and present
// shots; display ring; the rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_output.h"
#include "diag/server/debug_request.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/video/present/sw_present.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_display24.h"
#include "gpu/gpu_widescreen.h"
#include "render/framegen/png_writer.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/vulkan/vk_backend.h"

namespace {

constexpr int kMaxW = 640, kMaxH = 512;
constexpr size_t kWideFullPixels = 4194304, kWideHiresPixels = 67108864, kWideHiresLimit = 268435455;
constexpr int kBandW = 512, kBandH = 240;
constexpr size_t kVramWords = 1024 * 512;

constexpr size_t kPathChars = 511;  // characters of "path"

// The file a capture writes: the request's path or the command's fixed
// name, opened inside the current folder before anything is drawn. A
// command that stops before writing leaves no new file behind.
struct Capture {
  qv::diag::DebugOutput out;
  qv::diag::DebugOutput::Result opened = qv::diag::DebugOutput::kAbsent;
  const char *reason = "";  // what the system said about the file, for the reply
  const char *path() const { return out.shown(); }
  // The command's failure sentence, noting why the file failed.
  const char *fail(const char *sentence, int error = 0) {
    reason = out.reason(error);
    return sentence;
  }
  // Why the file cannot be written: the helper's sentence for a path it
  // refuses, "cannot open file" (and the reason) for one that cannot be opened.
  const char *unusable() {
    if (opened == qv::diag::DebugOutput::kOpen) return nullptr;
    return opened == qv::diag::DebugOutput::kRefused ? out.error() : fail("cannot open file");
  }
};

// Opens the request's path, or the fixed name; false when a required path
// is missing (nothing is sent).
bool capture_path(const char *line, const char *fallback, Capture *c) {
  c->opened = c->out.open_arg(line, "path", fallback, kPathChars, qv::diag::DebugOutput::kFile);
  return c->opened != qv::diag::DebugOutput::kAbsent;
}

// Writes width x height RGB bytes as a PNG: null, or the reason.
const char *write_rgb(Capture &c, const uint8_t *rgb, int width, int height) {
  if (const char *why = c.unusable()) return why;
  errno = 0;
  std::FILE *f = c.out.take_stream();
  if (!f) return c.fail("cannot open file", errno);
  const int ok = png_write_channels(f, rgb, width, height);
  const bool closed = std::fclose(f) == 0;
  return ok && closed ? nullptr : "png encode failed";
}

// 0x00RRGGBB pixels as RGB bytes, then written.
const char *write_argb(Capture &c, const uint32_t *argb, int width, int height, int pitch, bool alpha) {
  std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[size_t(width) * size_t(height) * 3]);
  if (!rgb) return "alloc failed";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = argb[size_t(y) * size_t(pitch) + size_t(x)];
      uint8_t *o = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      if (alpha) {
        o[0] = o[1] = o[2] = uint8_t(p >> 24);
      } else {
        o[0] = uint8_t(p >> 16);
        o[1] = uint8_t(p >> 8);
        o[2] = uint8_t(p);
      }
    }
  return write_rgb(c, rgb.get(), width, height);
}

// The CPU copy of VRAM made current from the renderer that draws.
void sync_vram() {
  if (gr_backend() == GPU_BACKEND_OPENGL) gl_renderer_sync_cpu();
  if (gr_backend() == GPU_BACKEND_VULKAN) vk_renderer_sync_cpu();
}

// {"id","ok":true,"path", then the rest of the members}.
void reply_path(int id, const char *path, const char *format, ...) __attribute__((format(printf, 3, 4)));
void reply_path(int id, const char *path, const char *format, ...) {
  char escaped[1024], rest[256];
  json_escape_string(escaped, sizeof escaped, path);
  va_list args;
  va_start(args, format);
  std::vsnprintf(rest, sizeof rest, format, args);
  va_end(args);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\"%s}", id, escaped, rest);
}

void reply_size(int id, const char *path, int w, int h) { reply_path(id, path, ",\"width\":%d,\"height\":%d", w, h); }

// ---- Display captures --------------------------------------------------------------------------------

// The displayed area of info (cut to 640 x 512) through the GPU's
// display-pixel conversion, from VRAM or from a VRAM copy, written as a
// PNG: null with its size, or the reason.
const char *write_display(Capture &c, const GpuDisplayInfo &info, const uint16_t *vram_copy, int *w, int *h) {
  *w = info.width < kMaxW ? info.width : kMaxW;
  *h = info.height < kMaxH ? info.height : kMaxH;
  std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[size_t(*w) * size_t(*h) * 3]);
  if (!rgb) return "alloc failed";
  for (int y = 0; y < *h; ++y)
    for (int x = 0; x < *w; ++x) {
      uint8_t *o = &rgb[(size_t(y) * size_t(*w) + size_t(x)) * 3];
      if (vram_copy)
        gpu_display_pixel_rgb_in(vram_copy, &info, x, y, &o[0], &o[1], &o[2]);
      else
        gpu_display_pixel_rgb(&info, x, y, &o[0], &o[1], &o[2]);
    }
  return write_rgb(c, rgb.get(), *w, *h);
}

bool displayed(GpuDisplayInfo *info) {
  gpu_get_display_info(info);
  return !info->disabled && info->width > 0 && info->height > 0;
}

void cmd_screenshot_file(int id, const char *line) {
  Capture c;
  capture_path(line, "psx_screenshot.png", &c);
  GpuDisplayInfo info{};
  if (!displayed(&info)) return debug_reply_error(id, "display disabled");
  if (!info.is24) sync_vram();
  int w = 0, h = 0;
  if (const char *err = write_display(c, info, nullptr, &w, &h)) return debug_reply_error_reason(id, err, c.reason);
  reply_size(id, c.path(), w, h);
}

void cmd_screenshot_hires(int id, const char *line) {
  Capture c;
  capture_path(line, "psx_screenshot_hires.png", &c);
  GpuDisplayInfo info{};
  if (!displayed(&info)) return debug_reply_error(id, "display disabled");
  if (info.is24) return debug_reply_error(id, "24bpp scanout (unsupported)");
  int scale = gr_scale() > 0 ? gr_scale() : 1;
  int w = info.width < kMaxW ? info.width : kMaxW, h = info.height < kMaxH ? info.height : kMaxH;
  std::unique_ptr<uint32_t[]> px(new (std::nothrow) uint32_t[size_t(w * scale) * size_t(h * scale)]);
  if (!px) return debug_reply_error(id, "alloc failed");
  int got_w = 0, got_h = 0;
  bool ok = false;
  // OpenGL's own surface first; when that read fails or comes back another
  // size, the dispatcher's renders still give a picture.
  if (gr_backend() == GPU_BACKEND_OPENGL && scale >= 2)
    ok = gl_renderer_read_display_hires(info.x, info.y, w, h, px.get(), w * scale * h * scale, &got_w, &got_h) > 0 &&
         got_w == w * scale && got_h == h * scale;
  if (!ok && gr_render_display_hires(px.get(), w * scale * 4, info.x, info.y, w, h) >= w * scale * h * scale)
    ok = true;
  if (!ok && gr_render_display(px.get(), w * 4, info.x, info.y, w, h) > 0) ok = true, scale = 1;
  if (!ok) return debug_reply_error(id, "no display surface");
  if (const char *err = write_argb(c, px.get(), w * scale, h * scale, w * scale, false))
    return debug_reply_error_reason(id, err, c.reason);
  reply_path(id, c.path(), ",\"width\":%d,\"height\":%d,\"scale\":%d", w * scale, h * scale, scale);
}

// ---- Wide captures ----------------------------------------------------------------------------------

void cmd_wide_shot(int id, const char *line) {
  Capture c;
  capture_path(line, "psx_wide.png", &c);
  gl_renderer_sync_cpu();
  if (!gr_wide_supported()) return debug_reply_error(id, "active backend has no wide compositor");
  int w = 0, h = 0;
  const char *err = c.unusable();
  if (!err) {
    int error = 0;
    err = write_wide_png(c.out.path(), &w, &h, &error);
    if (err && error) c.fail(err, error);
    c.out.close();
  }
  if (err) return debug_reply_error_reason(id, err, c.reason);
  reply_size(id, c.path(), w, h);
}

void cmd_screenshot(int id, const char *line) {
  if (gr_wide_supported() && ws_nw_extra() > 0) return cmd_wide_shot(id, line);
  cmd_screenshot_file(id, line);
}

void cmd_wide_full(int id, const char *line) {
  Capture c;
  capture_path(line, "psx_wide_full.png", &c);
  gl_renderer_sync_cpu();
  std::unique_ptr<uint32_t[]> px(new (std::nothrow) uint32_t[kWideFullPixels]);
  if (!px) return debug_reply_error(id, "alloc failed");
  int w = 0, h = 0;
  if (gr_wide_dump_full(px.get(), int(kWideFullPixels), &w, &h, json_get_int(line, "base_x", 0)) <= 0 || w <= 0 ||
      h <= 0)
    return debug_reply_error(id, "no wide surface (SW backend? native-wide engaged?)");
  if (const char *err = write_argb(c, px.get(), w, h, w, json_get_int(line, "alpha", 0) != 0))
    return debug_reply_error_reason(id, err, c.reason);
  reply_size(id, c.path(), w, h);
}

void cmd_screenshot_wide_hires(int id, const char *line) {
  Capture c;
  capture_path(line, "psx_screenshot_wide_hires.png", &c);
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  if (info.disabled || info.height <= 0) return debug_reply_error(id, "display disabled");
  const int scale = gr_scale() > 1 ? gr_scale() : 1;
  // Room for the surface as presented, reveal included: sized for the 4:3
  // width it would fall short at high scales and the dump would refuse it.
  const size_t estimate = size_t(scale) * size_t(scale) * size_t(info.y + info.height) * size_t(ws_nw_present_width());
  const size_t pixels = estimate > kWideHiresPixels && estimate <= kWideHiresLimit ? estimate : kWideHiresPixels;
  std::unique_ptr<uint32_t[]> px(new (std::nothrow) uint32_t[pixels]);
  if (!px) return debug_reply_error(id, "alloc failed");
  int w = 0, h = 0;
  if (gr_wide_dump_full(px.get(), int(pixels), &w, &h, json_get_int(line, "base_x", info.x)) <= 0 || w <= 0)
    return debug_reply_error(id, "no wide surface (native-wide not engaged?)");
  int top = scale * info.y < 0 ? 0 : scale * info.y;
  int rows = scale * info.height;
  if (top + rows > h) rows = h - top;
  if (rows <= 0) return debug_reply_error(id, "display band outside the surface");
  if (const char *err = write_argb(c, px.get() + size_t(top) * size_t(w), w, rows, w, false))
    return debug_reply_error_reason(id, err, c.reason);
  reply_path(id, c.path(), ",\"width\":%d,\"height\":%d,\"scale\":%d", w, rows, scale);
}

// ---- VRAM band and present shots -------------------------------------------------------------------

void cmd_dump_buffer(int id, const char *line) {
  Capture c;
  capture_path(line, "psx_buffer.png", &c);
  const int y0 = json_get_int(line, "y", 0);
  sync_vram();
  // The band as a 15-bit display at (0, y): the conversion wraps at row 512.
  GpuDisplayInfo band{};
  band.y = y0;
  band.width = kBandW;
  band.height = kBandH;
  int w = 0, h = 0;
  if (const char *err = write_display(c, band, nullptr, &w, &h)) return debug_reply_error_reason(id, err, c.reason);
  reply_path(id, c.path(), ",\"y\":%d", y0);
}

// A present shot is written later by the thread that presents, through the
// descriptor of the file opened here. Each file stays open until the shot
// it was asked for can no longer be taken: when asked, at most one earlier
// shot is being written; once that one and then the next have finished
// (the shot count grew by two), the request was written or replaced.
struct HeldShot {
  std::unique_ptr<qv::diag::DebugOutput> out;
  uint32_t seq_at_request = 0;
};
constexpr size_t kHeldShots = 16;
HeldShot s_held_shots[kHeldShots];

HeldShot *free_shot_slot() {
  const uint32_t now = present_shot_seq();
  HeldShot *free = nullptr;
  for (HeldShot &h : s_held_shots) {
    if (h.out && now - h.seq_at_request >= 2) h.out.reset();  // its file is written (or was never taken)
    if (!h.out && !free) free = &h;
  }
  return free;
}

void cmd_present_shot(int id, const char *line) {
  Capture c;
  capture_path(line, "psx_present_shot.png", &c);
  if (const char *why = c.unusable()) return debug_reply_error_reason(id, why, c.reason);
  HeldShot *slot = free_shot_slot();
  if (!slot) return debug_reply_error(id, "too many present shots waiting to be written");
  const uint32_t seq = present_shot_seq();
  if (!present_shot_request(c.out.path()))
    return debug_reply_error(id, "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
  reply_path(id, c.path(), ",\"staged\":true,\"seq\":%u", seq);
  slot->out = std::make_unique<qv::diag::DebugOutput>();
  slot->out->adopt(&c.out);
  slot->seq_at_request = seq;
}

void cmd_present_shot_seq(int id, const char *) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"seq\":%u,\"wrote\":%d}", id, present_shot_seq(), present_shot_ok());
}

void cmd_host_osd_shot(int id, const char *line) {
  Capture c;
  if (!capture_path(line, nullptr, &c)) return debug_reply_error(id, "need path");
  if (c.opened == qv::diag::DebugOutput::kRefused) return debug_reply_error(id, c.out.error());
  const uint32_t *pixels = nullptr;
  int w = 0, h = 0;
  if (!host_osd_image(&pixels, &w, &h) || !pixels || w <= 0 || h <= 0)
    return debug_reply_error(id, "no host OSD text image");
  if (const char *err = write_argb(c, pixels, w, h, w, false)) {
    if (std::strcmp(err, "alloc failed") == 0) return debug_reply_error_reason(id, err, c.reason);
    // A file that could not be opened says why, as the other captures do.
    if (c.opened != qv::diag::DebugOutput::kOpen) c.fail("png write failed");
    return debug_reply_error_reason(id, "png write failed", c.reason);
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"width\":%d,\"height\":%d}", id, w, h);
}

// ---- Display ring -------------------------------------------------------------------------------------

void cmd_display_ring_stats(int id, const char *) {
  gl_renderer_render_thread_sync("display_ring");
  uint32_t oldest = 0, newest = 0;
  const int valid = debug_display_ring_span(&oldest, &newest);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capacity\":64,\"valid\":%d,\"oldest_frame\":%u,\"newest_frame\":%u}",
                        id, valid, oldest, newest);
}

// The slot of the request's frame: false (with the reply sent) when the
// keys are missing or the ring does not hold it.
bool ring_slot(int id, const char *line, int *frame, Capture *c, GpuDisplayInfo *info, const uint16_t **vram) {
  *frame = json_get_int(line, "frame", -1);
  const char *refusal = nullptr;
  if (*frame < 0) {
    refusal = "missing frame";
  } else if (!capture_path(line, nullptr, c)) {
    refusal = "missing path";
  } else {
    gl_renderer_render_thread_sync("display_ring");
    const int held = debug_display_ring_get(uint32_t(*frame), info, vram);
    refusal = held < 0 ? "display ring not started" : (held == 0 ? "frame not in display ring" : nullptr);
  }
  if (refusal) debug_reply_error(id, refusal);
  return refusal == nullptr;
}

void cmd_display_ring_get(int id, const char *line) {
  int frame = 0;
  Capture c;
  GpuDisplayInfo info{};
  const uint16_t *vram = nullptr;
  if (!ring_slot(id, line, &frame, &c, &info, &vram)) return;
  int w = 0, h = 0;
  if (const char *err = write_display(c, info, vram, &w, &h)) return debug_reply_error_reason(id, err, c.reason);
  char escaped[1024];
  json_escape_string(escaped, sizeof escaped, c.path());
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"width\":%d,\"height\":%d,\"depth24\":%d}",
                        id, frame, escaped, w, h, info.is24 ? 1 : 0);
}

void cmd_display_ring_aux(int id, const char *line) {
  int frame = 0;
  Capture c;
  GpuDisplayInfo info{};
  const uint16_t *vram = nullptr;
  if (!ring_slot(id, line, &frame, &c, &info, &vram)) return;
  if (const char *why = c.unusable()) return debug_reply_error_reason(id, why, c.reason);
  errno = 0;
  std::FILE *f = c.out.take_stream();
  if (!f) {
    c.fail("cannot open file", errno);
    return debug_reply_error_reason(id, "cannot open file", c.reason);
  }
  // Little-endian words, as this host stores them.
  const size_t words = std::fwrite(vram, sizeof(uint16_t), kVramWords, f);
  const bool closed = std::fclose(f) == 0;
  if (!closed || words != kVramWords) {
    c.fail("cannot open file", errno);
    return debug_reply_error_reason(id, "cannot open file", c.reason);
  }
  char escaped[1024];
  json_escape_string(escaped, sizeof escaped, c.path());
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"vram_words\":%zu}", id, frame, escaped,
                        words);
}

}  // namespace

const DebugCommandRow kDebugScreenshotCommands[] = {
    {"screenshot", cmd_screenshot},
    {"screenshot_file", cmd_screenshot_file},
    {"screenshot_hires", cmd_screenshot_hires},
    {"screenshot_wide_hires", cmd_screenshot_wide_hires},
    {"wide_shot", cmd_wide_shot},
    {"wide_full", cmd_wide_full},
    {"dump_buffer", cmd_dump_buffer},
    {"present_shot", cmd_present_shot},
    {"present_shot_seq", cmd_present_shot_seq},
    {"host_osd_shot", cmd_host_osd_shot},
    {"display_ring_stats", cmd_display_ring_stats},
    {"display_ring_get", cmd_display_ring_get},
    {"display_ring_aux", cmd_display_ring_aux},
    {nullptr, nullptr},
};
