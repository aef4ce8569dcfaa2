// Fuzz target: the reader of code-capture files, which sit on disk in the
// capture folder and may be edited or damaged. A refusal must say why in
// one sentence; a window read back must hold at least its guard bytes, and
// base64 decoding must not read or write out of bounds.
//
// Oracles that can fail on wrong output:
// - base64 round trips: the input's bytes encoded decode to themselves, and
//   text that decodes re-encodes to text that decodes to the same bytes;
// - a capture image made of the input (RAM, executed and dispatched words,
//   the three segment planes, the overlay floor) written by capture_json
//   reads back as exactly the windows a plain model of the format expects.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dyncode/formats/capture_file.h"

namespace capture_file_fuzz {

using qv::dyncode::CaptureImage;
using qv::dyncode::CaptureWindow;

constexpr uint32_t kPage = 4096, kPages = 24, kRamBytes = kPages * kPage;
constexpr uint32_t kPlaneWords = kRamBytes / 4 / 32;  // one bit per 4-byte word

bool bit(const std::vector<uint32_t> &v, size_t base, uint32_t unit) {
  return (v[base + (unit >> 5)] >> (unit & 31)) & 1u;
}
void set(std::vector<uint32_t> &v, size_t base, uint32_t unit) { v[base + (unit >> 5)] |= 1u << (unit & 31); }

// The windows the format lays out: in each span (below 64 KiB, up to the
// floor, above it) the runs of pages holding an executed word, with four
// guard bytes when RAM goes on, and the words' addresses in order.
std::vector<CaptureWindow> model(const CaptureImage &img, uint32_t floor) {
  auto marked = [&](uint32_t p) {
    for (uint32_t u = p * 1024; u < (p + 1) * 1024; ++u)
      if (bit(img.executed, 0, u)) return true;
    return false;
  };
  std::vector<CaptureWindow> out;
  const uint32_t spans[4] = {0, 16, std::min(floor / kPage, kPages), kPages};
  for (int s = 0; s < 3; ++s) {
    for (uint32_t p = spans[s]; p < std::max(spans[s], spans[s + 1]);) {
      if (!marked(p)) {
        ++p;
        continue;
      }
      uint32_t e = p;
      while (e < spans[s + 1] && marked(e)) ++e;
      CaptureWindow w;
      const uint32_t start = p * kPage, size = (e - p) * kPage;
      w.load_addr = start | 0x80000000u;
      w.guard_bytes = start + size + 4 <= kRamBytes ? 4 : 0;
      w.bytes.assign(img.ram.begin() + start, img.ram.begin() + start + size + w.guard_bytes);
      for (uint32_t a = start; a < start + size; a += 4) {
        const uint32_t u = a >> 2;
        if (bit(img.executed, 0, u)) w.executed.push_back(a | 0x80000000u);
        if (!bit(img.dispatch, 0, u)) continue;
        w.dispatch.push_back(a | 0x80000000u);
        if (bit(img.segments, 0, u)) w.kuseg.push_back(a);
        if (bit(img.segments, kPlaneWords, u)) w.kseg0.push_back(a | 0x80000000u);
        if (bit(img.segments, 2 * kPlaneWords, u)) w.kseg1.push_back(a | 0xA0000000u);
      }
      w.seeds = w.dispatch;
      out.push_back(std::move(w));
      p = e;
    }
  }
  return out;
}

bool same(const CaptureWindow &a, const CaptureWindow &b) {
  return a.load_addr == b.load_addr && a.guard_bytes == b.guard_bytes && a.bytes == b.bytes &&
         a.executed == b.executed && a.dispatch == b.dispatch && a.kuseg == b.kuseg && a.kseg0 == b.kseg0 &&
         a.kseg1 == b.kseg1 && a.seeds == b.seeds;
}

}  // namespace capture_file_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace capture_file_fuzz;
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<CaptureWindow> windows;
  std::string why;
  if (!qv::dyncode::read_capture_json(text, windows, why)) {
    if (why.empty() || why.find('\n') != std::string::npos) __builtin_trap();
  } else {
    for (const auto &w : windows)
      if (w.bytes.size() < w.guard_bytes) __builtin_trap();
  }
  std::vector<uint8_t> bytes, again;
  if (qv::dyncode::base64_decode(text, bytes)) {
    const std::string encoded = qv::dyncode::base64_encode(bytes.data(), bytes.size());
    if (!qv::dyncode::base64_decode(encoded, again) || again != bytes) __builtin_trap();
  }
  if (!qv::dyncode::base64_decode(qv::dyncode::base64_encode(data, size), again) ||
      again != std::vector<uint8_t>(data, data + size))
    __builtin_trap();

  // A capture image from the input: RAM repeats the input, and each pair of
  // bytes marks one word (which planes by the first byte's low bits).
  CaptureImage img;
  img.ram.resize(kRamBytes);
  for (uint32_t i = 0; i < kRamBytes; ++i) img.ram[i] = size ? uint8_t(data[i % size] + i / size) : uint8_t(i);
  img.executed.assign(kPlaneWords, 0);
  img.dispatch.assign(kPlaneWords, 0);
  img.segments.assign(3 * kPlaneWords, 0);
  const uint32_t floor = size ? (16 + data[0] % 10) * kPage : 20 * kPage;
  for (size_t i = 1; i + 2 < size; i += 3) {
    const uint32_t unit = (uint32_t(data[i + 1]) << 8 | data[i + 2]) * 7 % (kRamBytes / 4);
    const uint8_t planes = data[i];
    if (planes & 1) set(img.executed, 0, unit);
    if (planes & 2) set(img.dispatch, 0, unit);
    for (int plane = 0; plane < 3; ++plane)
      if (planes & (4 << plane)) set(img.segments, size_t(plane) * kPlaneWords, unit);
  }
  qv::dyncode::capture_executed_pages(img, 0, kRamBytes, size && (data[0] & 0x80));
  const std::string json = qv::dyncode::capture_json(img, floor);
  std::vector<CaptureWindow> read;
  if (!qv::dyncode::read_capture_json(json, read, why)) __builtin_trap();
  const std::vector<CaptureWindow> expected = model(img, floor);
  if (read.size() != expected.size()) __builtin_trap();
  for (size_t i = 0; i < read.size(); ++i)
    if (!same(read[i], expected[i])) __builtin_trap();
  return 0;
}
