/*
 * Stores presented frames as small 5-6-5 images in a ring and hands them back as RGB copies. Each
 * push passes the accepting check, takes the next slot with its valid flag cleared, fills the
 * pixels and sets the flag last. Lookups and span queries scan all slots and skip those not valid.
 * The switch is read and the pixel area allocated on first need, inside the accepting check, so
 * lookups never allocate.
 */
#include "diag/telemetry/present_image_ring.h"

#include <atomic>
#include <cstdlib>

#include "diag/switches.h"

namespace {

constexpr int kH = PRESENT_IMAGE_RING_HEIGHT;
constexpr int kMaxW = PRESENT_IMAGE_RING_MAX_W;
// Each slot has room for the widest thumbnail, 720 x 120 = 86,400 pixels, whatever width it holds,
// so a slot can be refilled at another width without reallocating.
constexpr size_t kSlotPixels = size_t(kMaxW) * kH;

struct Slot {
  std::atomic<uint32_t> frame{0};
  std::atomic<uint32_t> sequence{0};  // 1 for the first push of the process
  std::atomic<uint16_t> width{0};
  std::atomic<uint8_t> valid{0};
  uint16_t *pixels = nullptr;  // kSlotPixels of s.pixels; rows of `width` back to back
};

struct PresentImageRingState {
  Slot ring[PRESENT_IMAGE_RING_SLOTS];
  uint16_t *pixels = nullptr;
  uint32_t head = 0;
  uint32_t sequence = 0;
  std::atomic<int> frozen{0};
  int enabled = -1;  // -1 until PSX_PRESENT_IMAGE_RING is read
};
PresentImageRingState s;

// Runs its setup once: a negative enabled means the switch is unread, and a null pixels means
// nothing is allocated yet. Later calls only test the two.
bool ring_ready() {
  if (s.enabled < 0) s.enabled = psx_switch_rule("PSX_PRESENT_IMAGE_RING", PSX_SWITCH_DEFAULT_ON);
  if (!s.enabled) return false;
  if (!s.pixels) {
    s.pixels = static_cast<uint16_t *>(std::calloc(kSlotPixels * PRESENT_IMAGE_RING_SLOTS, sizeof(uint16_t)));
    if (!s.pixels) {
      s.enabled = 0;  // no second attempt: the process stays without thumbnails
      return false;
    }
    for (uint32_t i = 0; i < PRESENT_IMAGE_RING_SLOTS; ++i) s.ring[i].pixels = s.pixels + i * kSlotPixels;
  }
  return true;
}

// Drops the low 3, 2 and 3 bits of the channels, which must be 0 to 255. For example 255, 128, 64
// becomes 31, 32, 8, packed as 0xFC08.
uint16_t rgb565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The next slot, emptied and stamped; its pixels are the caller's to fill.
Slot &take_slot(uint32_t frame, int width) {
  // head and sequence are plain integers, so pushes must come from one thread at a time. head
  // wraps from 599 to 0, which makes the oldest thumbnail the one replaced.
  Slot &slot = s.ring[s.head];
  s.head = (s.head + 1) % PRESENT_IMAGE_RING_SLOTS;
  slot.valid.store(0, std::memory_order_relaxed);
  slot.frame.store(frame, std::memory_order_relaxed);
  slot.sequence.store(++s.sequence, std::memory_order_relaxed);
  slot.width.store(static_cast<uint16_t>(width), std::memory_order_relaxed);
  return slot;
}

int copy_rgb(const Slot &slot, uint8_t **image, int *width, int *height) {
  const int w = slot.width.load(std::memory_order_relaxed);
  uint8_t *out = static_cast<uint8_t *>(std::malloc(size_t(w) * kH * 3));
  if (!out) return 0;
  for (int i = 0; i < w * kH; ++i) {
    const uint32_t p = slot.pixels[i];
    // The casts to a byte cut off the bits of the higher fields, and the dropped low bits return
    // as zero: 0xFC08 gives 248, 128, 64, and white comes back as 248, 252, 248.
    out[i * 3 + 0] = static_cast<uint8_t>((p >> 11) << 3);
    out[i * 3 + 1] = static_cast<uint8_t>((p >> 5) << 2);
    out[i * 3 + 2] = static_cast<uint8_t>(p << 3);
  }
  *image = out;
  if (width) *width = w;
  if (height) *height = kH;
  return 1;
}

// Searches in slot order, which is not push order once the ring has wrapped. If a frame id was
// pushed twice, the lower slot wins, not necessarily the newer one.
template <typename Match>
const Slot *find(Match match) {
  for (const Slot &slot : s.ring)
    if (slot.valid.load(std::memory_order_relaxed) && match(slot)) return &slot;
  return nullptr;
}

}  // namespace

extern "C" {

int present_image_ring_thumb_w(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Adding half the height rounds to the nearest width: 854 x 480 gives (102,480 + 240) / 480 =
  // 214. The 64-bit product keeps a large width from overflowing.
  const long long w = (static_cast<long long>(width) * kH + height / 2) / height;
  return w < 1 ? 1 : (w > kMaxW ? kMaxW : static_cast<int>(w));
}

// The frozen flag is tested first, so a query made while frozen neither reads the switch nor
// allocates.
int present_image_ring_accepting(void) { return !s.frozen.load() && ring_ready() ? 1 : 0; }

void present_image_ring_push(uint32_t frame, const uint8_t *rgba, int width, int stride_bytes, int flipped) {
  if (!rgba || width < 1 || width > kMaxW || !present_image_ring_accepting()) return;
  Slot &slot = take_slot(frame, width);
  for (int i = 0; i < kH; ++i) {
    const uint8_t *src = rgba + static_cast<ptrdiff_t>(flipped ? kH - 1 - i : i) * stride_bytes;
    // Rows are packed at the thumbnail's own width, not at kMaxW, and copy_rgb depends on this
    // when it reads the slot as one run of pixels.
    uint16_t *dst = slot.pixels + i * width;
    for (int x = 0; x < width; ++x) dst[x] = rgb565(src[x * 4], src[x * 4 + 1], src[x * 4 + 2]);
  }
  slot.valid.store(1, std::memory_order_release);
}

void present_image_ring_push_argb(uint32_t frame, const uint32_t *argb, int width, int height, int stride_pixels) {
  if (!argb || width <= 0 || height <= 0 || !present_image_ring_accepting()) return;
  const int tw = present_image_ring_thumb_w(width, height);
  Slot &slot = take_slot(frame, tw);
  for (int r = 0; r < kH; ++r) {
    // Thumbnail row r averages source rows y0 up to but not including y1. A height of 480 gives
    // four rows each. A height of 60 can give an empty range, which is widened to one row, so
    // source rows repeat. Columns work the same way.
    const int y0 = static_cast<int>(static_cast<long long>(r) * height / kH);
    int y1 = static_cast<int>(static_cast<long long>(r + 1) * height / kH);
    if (y1 <= y0) y1 = y0 + 1;
    for (int c = 0; c < tw; ++c) {
      const int x0 = static_cast<int>(static_cast<long long>(c) * width / tw);
      int x1 = static_cast<int>(static_cast<long long>(c + 1) * width / tw);
      if (x1 <= x0) x1 = x0 + 1;
      uint64_t sr = 0, sg = 0, sb = 0, n = 0;
      for (int y = y0; y < y1 && y < height; ++y)
        for (int x = x0; x < x1 && x < width; ++x) {
          // The stride here counts pixels, while the RGBA push counts bytes. The top byte, alpha,
          // is ignored.
          const uint32_t p = argb[static_cast<ptrdiff_t>(y) * stride_pixels + x];
          sr += (p >> 16) & 0xFF;
          sg += (p >> 8) & 0xFF;
          sb += p & 0xFF;
          ++n;
        }
      if (!n) n = 1;
      slot.pixels[r * tw + c] = rgb565(uint32_t(sr / n), uint32_t(sg / n), uint32_t(sb / n));
    }
  }
  slot.valid.store(1, std::memory_order_release);
}

int present_image_ring_set_frozen(int frozen) {
  s.frozen.store(frozen ? 1 : 0);
  return frozen ? 1 : 0;
}

int present_image_ring_frozen(void) { return s.frozen.load(); }

void present_image_ring_span(uint32_t *first_frame, uint32_t *last_frame, uint32_t *count) {
  uint32_t lo = 0, hi = 0, n = 0;
  for (const Slot &slot : s.ring) {
    if (!slot.valid.load(std::memory_order_relaxed)) continue;
    const uint32_t f = slot.frame.load(std::memory_order_relaxed);
    // Testing n == 0 rather than lo == 0 lets frame id 0 be a real minimum. An empty ring reports
    // zeros.
    if (n == 0 || f < lo) lo = f;
    if (n == 0 || f > hi) hi = f;
    ++n;
  }
  if (first_frame) *first_frame = lo;
  if (last_frame) *last_frame = hi;
  if (count) *count = n;
}

void present_image_ring_sequence_span(uint32_t *first, uint32_t *last) {
  uint32_t lo = 0, hi = 0;
  bool any = false;
  for (const Slot &slot : s.ring) {
    if (!slot.valid.load(std::memory_order_relaxed)) continue;
    // With 700 completed pushes the span is 101 to 700. An empty ring gives 0 and 0, which differs
    // from a first push, numbered 1.
    const uint32_t q = slot.sequence.load(std::memory_order_relaxed);
    if (!any || q < lo) lo = q;
    if (!any || q > hi) hi = q;
    any = true;
  }
  if (first) *first = lo;
  if (last) *last = hi;
}

int present_image_ring_get_rgb(uint32_t frame, uint8_t **image, int *width, int *height) {
  if (!s.pixels || !image) return 0;
  const Slot *slot = find([frame](const Slot &x) { return x.frame.load(std::memory_order_relaxed) == frame; });
  return slot ? copy_rgb(*slot, image, width, height) : 0;
}

int present_image_ring_get_sequence_rgb(uint32_t sequence, uint8_t **image, int *width, int *height,
                                        uint32_t *frame) {
  if (!s.pixels || !image) return 0;
  const Slot *slot =
      find([sequence](const Slot &x) { return x.sequence.load(std::memory_order_relaxed) == sequence; });
  // The outputs are written only after the copy's allocation succeeds, so on failure the caller's
  // variables keep their values.
  if (!slot || !copy_rgb(*slot, image, width, height)) return 0;
  if (frame) *frame = slot->frame.load(std::memory_order_relaxed);
  return 1;
}

void present_image_ring_reset_for_tests(void) {
  std::free(s.pixels);
  s.pixels = nullptr;
  for (Slot &slot : s.ring) {
    slot.valid.store(0);
    slot.frame.store(0);
    slot.sequence.store(0);
    slot.width.store(0);
    slot.pixels = nullptr;
  }
  s.head = 0;
  s.sequence = 0;
  s.frozen.store(0);
  s.enabled = -1;
}

}  // extern "C"
