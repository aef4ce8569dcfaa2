// dyncode/formats/capture_file.h — the capture file "overlay_captures.json": the
// executed windows of guest RAM with their bytes and entry points, as code
// capture writes it and as the shard compiler reads it.
//
// Layout (schema "quorvalen overlay capture v3"): a JSON array of window
// objects with, in this order, "schema", "load_addr" (KSEG0 address of the
// window, "0x%08X"), "size" (bytes in "bytes_b64"), "guard_bytes" (4 when
// four bytes past the window are included, else 0), "bytes_b64" (standard
// base64), "executed_pcs", "dispatch_entry_pcs", "dispatch_entry_segments"
// ("kuseg" physical, "kseg0" and "kseg1" in their segments),
// "function_entry_pcs" (always empty) and "seeds" (the dispatch entries).
// Windows are maximal runs of marked 4 KiB pages, never crossing the first
// 64 KiB or the overlay region floor, written only when they hold an
// executed word or a dispatch entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::dyncode {

// One snapshot of RAM and the execution evidence over it: one bit per 4-byte
// word (executed, dispatched, and the three segment planes of the dispatch
// entries, each PSX_DIRTY_RAM_PC_WORDS words) and the executed pages.
struct CaptureImage {
  std::vector<uint8_t> ram;
  std::vector<uint32_t> executed, dispatch, segments, pages;
};

// The executed-page bitmap of [a, b): pages with an executed word, widened
// by one page on each side with neighbours.
void capture_executed_pages(CaptureImage &img, uint32_t a, uint32_t b, bool neighbours);

// The capture file's text for the image; floor splits the windows.
std::string capture_json(const CaptureImage &img, uint32_t floor);

// Standard base64 with '=' padding.
std::string base64_encode(const uint8_t *data, size_t size);
bool base64_decode(const std::string &text, std::vector<uint8_t> &out);

// One window as read back.
struct CaptureWindow {
  uint32_t load_addr = 0;  // KSEG0
  uint32_t guard_bytes = 0;
  std::vector<uint8_t> bytes;  // the window and its guard bytes
  std::vector<uint32_t> executed, dispatch, kuseg, kseg0, kseg1, seeds;
  uint32_t window_size() const { return static_cast<uint32_t>(bytes.size()) - guard_bytes; }
};

// Reads a capture file's text (at most 64 MiB, nesting and counts bounded):
// false with one sentence in why when it is not a capture of this schema.
bool read_capture_json(const std::string &text, std::vector<CaptureWindow> &out, std::string &why);

}  // namespace qv::dyncode
