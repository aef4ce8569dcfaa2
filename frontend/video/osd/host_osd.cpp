// frontend/video/osd/host_osd.cpp — the on-screen display's state and images.
#include "frontend/video/osd/host_osd.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "frontend/audio/host_volume.h"
#include "frontend/video/osd/osd_font.h"
#include "frontend/video/pacing/host_time.h"
#include "state/rewind/psx_rewind.h"
#include "state/savestate/psx_savestate_menu.h"

namespace {
// Keeps a toast, a status line, two diagnostic lines and a volume bar, and draws them into pixel
// buffers on demand. Setters store text and raise dirty flags; the image functions redraw only
// when a flag is up and return pointers into the shared state, valid until the next redraw. Toast
// and bar expire when they are queried, not by a timer. Whatever disappears raises needs_clear,
// which keeps host_osd_needs_present true until a present without the overlay has been confirmed
// by host_osd_present_done or host_osd_clear_done.
constexpr int kTextCap = 64;  // 63 characters and the terminator
constexpr int kDefaultMs = 2000;
constexpr int kMaxLines = 3;
// A glyph is 8x8 pixels drawn at double size, hence 16 per character, plus a border of 4 on each
// side.
constexpr int kMaxImgW = 16 * kTextCap + 8;  // 1032
constexpr int kMaxImgH = 16 * kMaxLines + 8;  // 56
constexpr int kVolW = 32, kVolH = 240;
constexpr uint32_t kBack = 0xFF202020u, kFrame = 0xFFE0E0E0u, kInk = 0xFFFFFFFFu;

struct OsdState {
  char msg[kTextCap];
  int active;
  uint32_t expire_ms;
  char status_msg[kTextCap];
  int status_active;
  char diagnostic_msg[2][kTextCap];
  int diagnostic_active;
  int vol_active;
  uint32_t vol_expire_ms;
  int vol_pct;
  int needs_clear;
  int img_dirty, status_dirty, diagnostic_dirty, vol_dirty;
  uint32_t img[kMaxImgW * kMaxImgH];
  int img_w, img_h;
  uint32_t vol_img[kVolW * kVolH];
  uint32_t (*clock)(void);
};
OsdState s;

uint32_t host_clock_ms() { return uint32_t(psx_host_mono_ms()); }
uint32_t now_ms() { return s.clock ? s.clock() : host_clock_ms(); }
// Signed difference, so expiry survives the 32-bit wrap.
bool still_shown(uint32_t expiry) { return int32_t(now_ms() - expiry) < 0; }

void copy_text(char *dst, const char *src) {
  // strncpy also fills the rest with zeros, so whole buffers can be copied with memcpy. Longer
  // text is cut to 63 bytes, and null becomes an empty string.
  std::strncpy(dst, src ? src : "", kTextCap - 1);
  dst[kTextCap - 1] = '\0';
}

void init_state() {
  // This also wipes the clock hook, which is why host_osd_reset saves it first and puts it back.
  std::memset(&s, 0, sizeof s);
  s.vol_pct = 100;
  s.img_dirty = s.status_dirty = s.diagnostic_dirty = s.vol_dirty = 1;
}

struct Init {
  Init() { init_state(); }
} s_init;

void expire_toast() {
  if (s.active && !still_shown(s.expire_ms)) {
    s.msg[0] = '\0';
    s.active = 0;
    s.needs_clear = 1;
    // The next image must be rebuilt, because a status line hidden by the toast may now take its
    // place.
    s.img_dirty = 1;
  }
}

void remove_volume_bar() {
  s.vol_active = 0;
  s.needs_clear = 1;
  s.vol_dirty = 1;
}
}  // namespace

extern "C" void host_osd_push(const char *text, int ms) {
  if (!text || !text[0]) return;
  copy_text(s.msg, text);
  // The sum may wrap: 2000 ms from 0xFFFFFF00 expires at 0x6D0, which still_shown handles for
  // durations below 2^31 ms.
  s.expire_ms = now_ms() + uint32_t(ms > 0 ? ms : kDefaultMs);
  s.active = 1;
  s.img_dirty = 1;
}

extern "C" void host_osd_set_status(const char *text) {
  if (!text || !text[0]) {
    if (s.status_active) s.needs_clear = 1;
    s.status_active = 0;
    s.status_msg[0] = '\0';
    s.status_dirty = 1;
    return;
  }
  copy_text(s.status_msg, text);
  s.status_active = 1;
  s.status_dirty = 1;
}

extern "C" void host_osd_set_diagnostics(const char *line1, const char *line2) {
  char a[kTextCap], b[kTextCap];
  copy_text(a, line1);
  copy_text(b, line2);
  // Compares the texts after cutting, so setting the same lines every frame costs no redraw.
  if (std::strcmp(a, s.diagnostic_msg[0]) == 0 && std::strcmp(b, s.diagnostic_msg[1]) == 0) return;
  const int was = s.diagnostic_active;
  std::memcpy(s.diagnostic_msg[0], a, kTextCap);
  std::memcpy(s.diagnostic_msg[1], b, kTextCap);
  s.diagnostic_active = (a[0] || b[0]) ? 1 : 0;
  if (was && !s.diagnostic_active) s.needs_clear = 1;
  s.diagnostic_dirty = 1;
}

extern "C" void host_osd_show_volume(int percent, int ms) {
  s.vol_pct = std::clamp(percent, 0, 100);
  s.vol_expire_ms = now_ms() + uint32_t(ms > 0 ? ms : kDefaultMs);
  s.vol_active = 1;
  s.vol_dirty = 1;
}

extern "C" int host_volume_adjust(int delta) {
  host_volume_set(host_volume_get() + delta);
  // Reads the volume back, so the bar shows what the setter kept and not the requested sum.
  host_osd_show_volume(host_volume_get(), kDefaultMs);
  return host_volume_get();
}

extern "C" bool host_osd_needs_present(void) {
  expire_toast();
  if (psx_rewind_needs_present() || psx_savestate_menu_needs_present()) return true;
  if (s.active) return true;
  if (s.status_active || s.diagnostic_active) return true;
  if (s.vol_active) {
    // Even the call that removes the bar returns true, so one more present erases it from the
    // screen.
    if (!still_shown(s.vol_expire_ms)) remove_volume_bar();
    return true;
  }
  return s.needs_clear != 0;
}

extern "C" bool host_osd_image(const uint32_t **pixels, int *w, int *h) {
  if (pixels) *pixels = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  expire_toast();
  // A toast hides the status line; the diagnostic lines are appended below whichever is shown.
  const char *primary = s.active ? s.msg : (s.status_active ? s.status_msg : nullptr);
  if (!primary && !s.diagnostic_active) return false;
  if (s.img_dirty || s.status_dirty || s.diagnostic_dirty) {
    char text[3 * kTextCap + 2] = {};  // at most 194 characters
    const char *l1 = s.diagnostic_active ? s.diagnostic_msg[0] : "";
    const char *l2 = s.diagnostic_active ? s.diagnostic_msg[1] : "";
    std::string_view parts[5];
    int np = 0;
    if (primary) {
      parts[np++] = primary;
      if (l1[0]) parts[np++] = "\n", parts[np++] = l1;
      if (l2[0]) parts[np++] = "\n", parts[np++] = l2;
    } else {
      parts[np++] = l1;
      if (l1[0] && l2[0]) parts[np++] = "\n";
      parts[np++] = l2;
    }
    size_t len = 0;
    for (int i = 0; i < np; ++i)
      for (char c : parts[i])
        if (len < sizeof text - 1) text[len++] = c;
    // Measure: at most three lines, at most 64 characters each.
    int lines = 1, longest = 0, cur = 0;
    for (size_t i = 0; i < len; ++i) {
      if (text[i] == '\n') {
        // Text may contain its own newlines, so a fourth line is possible; it is neither measured
        // nor drawn.
        if (lines == kMaxLines) break;
        ++lines;
        cur = 0;
        continue;
      }
      if (cur < kTextCap) ++cur;
      longest = std::max(longest, cur);
    }
    // "HELLO" on one line gives 16 * 5 + 8 = 88 by 24 pixels.
    s.img_w = std::min(16 * longest + 8, kMaxImgW);
    s.img_h = std::min(16 * lines + 8, kMaxImgH);
    std::fill(s.img, s.img + s.img_w * s.img_h, kBack);
    int line = 0, col = 0;
    for (size_t i = 0; i < len && line < kMaxLines; ++i) {
      if (text[i] == '\n') {
        ++line;
        col = 0;
        continue;
      }
      if (col >= kTextCap) continue;
      const uint8_t *g = osd_glyph(static_cast<unsigned char>(text[i]));
      for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) {
          // Bit 0 is the leftmost pixel of a glyph row.
          if (!(g[r] >> k & 1)) continue;
          const int x0 = 4 + 16 * col + 2 * k, y0 = 4 + 16 * line + 2 * r;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
              const int x = x0 + dx, y = y0 + dy;
              // Rows are packed at the current width img_w, not at kMaxImgW, so readers must use
              // the returned width as stride.
              if (x < s.img_w && y < s.img_h) s.img[y * s.img_w + x] = kInk;
            }
        }
      ++col;
    }
    s.img_dirty = s.status_dirty = s.diagnostic_dirty = 0;
  }
  if (pixels) *pixels = s.img;
  if (w) *w = s.img_w;
  if (h) *h = s.img_h;
  return true;
}

extern "C" bool host_osd_volume_image(const uint32_t **pixels, int *w, int *h) {
  if (pixels) *pixels = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  if (!s.vol_active) return false;
  if (!still_shown(s.vol_expire_ms)) {
    remove_volume_bar();
    return false;
  }
  if (s.vol_dirty) {
    std::fill(s.vol_img, s.vol_img + kVolW * kVolH, kBack);
    for (int y = 0; y < kVolH; ++y)
      for (int x = 0; x < kVolW; ++x) {
        const bool inner = x >= 4 && x <= 27 && y >= 4 && y <= 235;
        const bool frame = x >= 0 && x <= 31 && y >= 0 && y <= 239 && !inner;
        if (frame) s.vol_img[y * kVolW + x] = kFrame;
      }
    // Rounds to the nearest of 232 inner rows: 50 % gives 11650 / 100 = 116, filling rows 120 to
    // 235 from the bottom up.
    const int c = (std::clamp(s.vol_pct, 0, 100) * 232 + 50) / 100;
    for (int y = 236 - c; y <= 235 && c > 0; ++y)
      for (int x = 4; x <= 27; ++x) s.vol_img[y * kVolW + x] = kInk;
    s.vol_dirty = 0;
  }
  if (pixels) *pixels = s.vol_img;
  if (w) *w = kVolW;
  if (h) *h = kVolH;
  return true;
}

extern "C" bool host_osd_present_done(void) {
  // While anything is shown, needs_clear stays set, so the erasing present is still owed later.
  if (host_osd_any_shown()) return true;
  s.needs_clear = 0;
  return false;
}

// Looks at the flags alone; an expired item counts until a query removes it.
bool host_osd_any_shown() { return s.active || s.status_active || s.diagnostic_active || s.vol_active; }
void host_osd_clear_done() { s.needs_clear = 0; }

void host_osd_layout(int logical_h, int *scale, int *margin) {
  int c, m;
  if (logical_h < 480) {
    c = 1;
    m = 8;
  } else if (logical_h < 4320) {
    // Integer division: 1080 gives scale 2 and margin 16. From 4320 on the quotient would reach 9,
    // so the scale is held at 8.
    c = logical_h / 480;
    m = 8 * c;
  } else {
    c = 8;
    m = 64;
  }
  if (scale) *scale = c;
  if (margin) *margin = m;
}

void host_osd_set_clock(uint32_t (*clock)(void)) { s.clock = clock; }
void host_osd_reset() {
  uint32_t (*clock)(void) = s.clock;
  init_state();
  s.clock = clock;
}

const char *host_osd_toast(int *ms_left) {
  expire_toast();
  if (ms_left) *ms_left = s.active ? int(s.expire_ms - now_ms()) : 0;
  return s.active ? s.msg : "";
}
