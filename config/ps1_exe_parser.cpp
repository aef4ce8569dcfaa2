/*
 * Turns the bytes of a PS-X EXE into a checked PS1Executable, or into one sentence saying why it
 * was refused. A file has its header checked and its length compared before the payload is read;
 * the complete buffer then goes to parse_buffer, which repeats those checks, copies the payload,
 * decodes the guard count and ends with validate. apply_static_analysis_bound works on an
 * executable that is already filled in and may shorten it. No state is kept between calls, and
 * success does not clear the caller's error text.
 */
#include "config/ps1_exe_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include <fmt/format.h>

#include "platform/fs.h"
#include "runtime/include/qv_assert.h"

namespace Quorvalen {
namespace {

constexpr uint32_t kRamWindowBytes = 0x800000;  // one 8 MiB view of main RAM
// Removes the three segment bits, so 0x80010000 and 0xA0010000 both become 0x00010000 and can be
// compared.
constexpr uint32_t kPhysMask = 0x1FFFFFFF;
constexpr char kMagic[8] = {'P', 'S', '-', 'X', ' ', 'E', 'X', 'E'};
constexpr char kGuardMarker[8] = {'Q', 'V', 'R', 'N', 'G', 'R', 'D', '1'};
constexpr uint32_t kGuardBytesMax = 4096;

// KUSEG, KSEG0 or KSEG1 view of the first 8 MiB.
bool in_main_ram(uint32_t a) {
  // The first mask lets top bits 000 and 100 through, the second test adds 101. The last mask then
  // requires bits 23 to 28 to be zero, which keeps the offset below 8 MiB: 0x807FFFFC passes,
  // 0x80800000 fails on bit 23.
  bool cached_or_user = (a & 0x60000000u) == 0;
  bool uncached = (a & 0xE0000000u) == 0xA0000000u;
  return (cached_or_user || uncached) && (a & 0x1F800000u) == 0;
}

uint32_t segment_of(uint32_t a) { return a & 0xE0000000u; }

const char *segment_name(uint32_t a) {
  switch (segment_of(a)) {
    case 0x00000000u: return "KUSEG";
    case 0x80000000u: return "KSEG0";
    case 0xA0000000u: return "KSEG1";
    // The entry check names segments only after both addresses have passed in_main_ram, so it does
    // not reach this case.
    default: return "KSEG2";
  }
}

// The magic as text: at most eight bytes, ending at the first zero byte.
std::string magic_text(const PS1ExeHeader &h) {
  // A valid magic fills all eight bytes without a terminator, so the length must be bounded or the
  // scan would run on into the next field.
  return std::string(h.magic, strnlen(h.magic, sizeof(h.magic)));
}

bool magic_ok(const PS1ExeHeader &h, std::string &error) {
  if (std::memcmp(h.magic, kMagic, sizeof(kMagic)) == 0) return true;
  error = fmt::format("Invalid magic identifier. Expected 'PS-X EXE', got '{:.8s}'", magic_text(h));
  return false;
}

// Everything of the header check after the magic.
bool header_fields_ok(const PS1ExeHeader &h, std::string &error) {
  const uint32_t l = h.load_address, s = h.text_size, e = h.entry_pc;
  if (!in_main_ram(l)) {
    error = fmt::format(
        "Invalid load address 0x{:08X}. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
        "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF",
        l);
    return false;
  }
  if (s == 0) {
    error = "Invalid file size: 0 bytes";
    return false;
  }
  // Besides refusing absurd sizes, this limit caps what parse_file allocates and reads later.
  if (s > kRamWindowBytes) {
    error = fmt::format("Suspicious file size: {} bytes (> 8 MiB main-RAM window)", s);
    return false;
  }
  const uint64_t end = uint64_t(l) + s;
  // Measured on the physical offset so that one limit serves all three segments. A load at
  // 0x80700000 with 0x100000 bytes ends exactly on the limit and passes; four bytes more are
  // refused.
  if (uint64_t(l & kPhysMask) + s > kRamWindowBytes) {
    error = fmt::format("Load region overflows RAM: 0x{:08X}-0x{:08X} (beyond 0x{:08X})", l, end,
                        segment_of(l) + kRamWindowBytes);
    return false;
  }
  if (!in_main_ram(e)) {
    error = fmt::format("Invalid entry point 0x{:08X}. Must be in main RAM (KUSEG, KSEG0 or KSEG1)", e);
    return false;
  }
  if (segment_of(e) != segment_of(l)) {
    error = fmt::format(
        "Entry point 0x{:08X} ({}) and load address 0x{:08X} ({}) are in different segments; an image has "
        "one link segment",
        e, segment_name(e), l, segment_name(l));
    return false;
  }
  // Only a warning: error is filled but the result stays true, so callers must judge by the return
  // value and not by whether error is empty.
  if (e < l || uint64_t(e) >= end) {
    error = fmt::format(
        "Warning: Entry point 0x{:08X} is outside loaded range [0x{:08X}, 0x{:08X}). This may indicate "
        "overlay-based loading.",
        e, l, end);
  }
  return true;
}

}  // namespace

bool PS1ExeParser::validate_header(const PS1ExeHeader &header, std::string &error) {
  // A wrong magic stops here, so its message is not replaced by one about fields that mean nothing
  // in another kind of file.
  return magic_ok(header, error) && header_fields_ok(header, error);
}

bool PS1Executable::validate(std::string &error) const {
  if (!PS1ExeParser::validate_header(header, error)) return false;
  const uint32_t l = header.load_address, s = header.text_size;
  // The offsets taken further down index the payload by header addresses, so both sizes must agree
  // first.
  if (payload.size() != s) {
    error = fmt::format("Code data size mismatch: header specifies {} bytes, got {}", s, payload.size());
    return false;
  }
  if (header.bss_size == 0) return true;
  // Compared physically, because the region and the text may be written in different segments.
  // With a load at 0x80010000 and 0x800 text bytes, a region at 0xA0010800 starts right at the end
  // and needs no look at the payload.
  const uint32_t b = header.bss_address & kPhysMask;
  const uint32_t t = l & kPhysMask;
  const uint32_t end = (l + s) & kPhysMask;
  if (b >= end) return true;
  const uint32_t bss_end = header.bss_address + header.bss_size;
  if (b < t) {
    error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) begins before code [0x{:08X}, 0x{:08X})",
                        header.bss_address, bss_end, l, l + s);
    return false;
  }
  // The region starts inside the payload: what it covers must already be zero.
  QV_ASSERT(b - t < payload.size());  // the header keeps the text inside the RAM window, so end - t is s
  // The distance from the load address is also the payload index: a region at 0x80010400 for a
  // load at 0x80010000 starts at byte 0x400.
  auto first = payload.begin() + (b - t);
  if (std::any_of(first, payload.end(), [](uint8_t v) { return v != 0; })) {
    error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) overlaps non-zero code/data [0x{:08X}, 0x{:08X})",
                        header.bss_address, bss_end, l, l + s);
    return false;
  }
  return true;
}

uint32_t decode_analysis_guard_bytes(const PS1ExeHeader &header, uint32_t text_size) {
  if (std::memcmp(header.guard_marker, kGuardMarker, sizeof(kGuardMarker)) != 0) return 0;
  const uint32_t n = header.guard_byte_count;
  // An unusable count is not an error; the file still loads, as if it declared no guard bytes.
  // With a count of 8, a text of 12 bytes is enough and one of 8 gives 0.
  if (n == 0 || n > kGuardBytesMax || n % 4 != 0) return 0;
  if (uint64_t(text_size) < uint64_t(n) + 4) return 0;  // one instruction must stay outside
  return n;
}

std::optional<PS1Executable> PS1ExeParser::parse_buffer(const std::vector<uint8_t> &data, std::string &error) {
  if (data.size() < kPs1ExeMinimumBytes) {
    error = fmt::format("Buffer too small: {} bytes (minimum 2052 bytes)", data.size());
    return std::nullopt;
  }
  PS1Executable exe;
  std::memcpy(&exe.header, data.data(), kPs1ExeHeaderBytes);
  if (!validate_header(exe.header, error)) return std::nullopt;
  // The match is exact, so both a cut file and one with trailing bytes are refused. A text size of
  // 0x800 demands 4096 bytes.
  const uint64_t expected = kPs1ExeHeaderBytes + uint64_t(exe.header.text_size);
  if (data.size() != expected) {
    error = fmt::format("File size mismatch: header specifies {} bytes total (2048 + {}), got {}", expected,
                        exe.header.text_size, data.size());
    return std::nullopt;
  }
  exe.payload.assign(data.begin() + kPs1ExeHeaderBytes, data.end());
  exe.analysis_guard_bytes = decode_analysis_guard_bytes(exe.header, exe.header.text_size);
  // The header and sizes already agree here, so what this call adds is the check of the
  // zero-initialised region.
  if (!exe.validate(error)) return std::nullopt;
  return exe;
}

std::optional<PS1Executable> PS1ExeParser::parse_file(const std::filesystem::path &path, std::string &error) {
  // Only a regular file, opened without waiting: a FIFO named as the game's
  // executable is refused at once instead of holding the start-up.
  std::unique_ptr<FILE, int (*)(FILE *)> in(qv::platform::open_regular_file(path.c_str()), &std::fclose);
  if (!in) {
    error = fmt::format("Failed to open file: {}", path.string());
    return std::nullopt;
  }
  // Asks the open handle rather than the path, so the length belongs to the file being read even
  // if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(::fileno(in.get()), &st) != 0) {
    error = "Failed to read file";
    return std::nullopt;
  }
  const uint64_t length = static_cast<uint64_t>(st.st_size);
  if (length < kPs1ExeMinimumBytes) {
    error = fmt::format("File too small: {} bytes (minimum 2052 bytes)", length);
    return std::nullopt;
  }
  // Header first: its text size decides how many bytes a valid file holds, so
  // nothing larger than 2048 + 8 MiB is ever read.
  std::vector<uint8_t> bytes(kPs1ExeHeaderBytes);
  if (std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size()) {
    error = "Failed to read file";
    return std::nullopt;
  }
  PS1ExeHeader header;
  std::memcpy(&header, bytes.data(), kPs1ExeHeaderBytes);
  if (!validate_header(header, error)) return std::nullopt;
  const uint64_t expected = kPs1ExeHeaderBytes + uint64_t(header.text_size);
  if (length != expected) {
    error = fmt::format("File size mismatch: header specifies {} bytes total (2048 + {}), got {}", expected,
                        header.text_size, length);
    return std::nullopt;
  }
  // Growing the vector keeps the header bytes already read, and the stream stands right behind
  // them, so the second read completes the image in place.
  bytes.resize(expected);
  const size_t rest = static_cast<size_t>(expected - kPs1ExeHeaderBytes);
  if (std::fread(bytes.data() + kPs1ExeHeaderBytes, 1, rest, in.get()) != rest) {
    error = "Failed to read file";
    return std::nullopt;
  }
  return parse_buffer(bytes, error);
}

bool apply_static_analysis_bound(PS1Executable &exe, uint32_t bound, std::string &error) {
  const uint32_t l = exe.header.load_address, s = exe.header.text_size, e = exe.header.entry_pc;
  if (bound == 0) {
    error = "game.text_size must be nonzero";
    return false;
  }
  if (bound % 4 != 0) {
    error = fmt::format("game.text_size 0x{:X} is not instruction-aligned", bound);
    return false;
  }
  // The bound may exceed the text size the header check covered, so it needs its own RAM test; the
  // 64-bit sum keeps a huge bound from wrapping.
  if (uint64_t(l & kPhysMask) + bound > kRamWindowBytes) {
    error = fmt::format("game.text_size 0x{:X} extends past PS1 RAM", bound);
    return false;
  }
  // The smaller size counts because a larger bound adds no bytes to run. An entry point that only
  // drew a warning while parsing is refused here.
  if (e < l || uint64_t(e) >= uint64_t(l) + std::min(bound, s)) {
    error = fmt::format("game.text_size 0x{:X} excludes entry_pc 0x{:08X}", bound, e);
    return false;
  }
  // A text of 0x1234 bytes accepts 0x2000 but not 0x3000. Acceptance leaves the executable as it
  // was, without padding.
  if (bound > s) {
    // A size rounded up to whole pages is the usual reservation for the text.
    if (uint64_t(bound) == ((uint64_t(s) + 0xFFF) & ~uint64_t(0xFFF))) return true;
    error = fmt::format(
        "game.text_size 0x{:X} exceeds PS-X EXE size 0x{:X} and is not its canonical page-rounded reservation",
        bound, s);
    return false;
  }
  if (bound == s) return true;
  if (bound % 4096 != 0) {
    error = fmt::format("truncated game.text_size 0x{:X} must be 4 KiB page-aligned", bound);
    return false;
  }
  // Resizing a shorter payload could add zero bytes that were never in the file.
  if (exe.payload.size() != s) {
    error = fmt::format("cannot apply analysis bound: EXE payload is {} bytes, header is {}", exe.payload.size(),
                        s);
    return false;
  }
  // Every refusal lies above this point, so a failed call changes nothing. Header size and payload
  // must change together, or validate would report a mismatch.
  exe.header.text_size = bound;
  exe.payload.resize(bound);
  // The count was accepted for the full text size and is not carried over to the cut one.
  exe.analysis_guard_bytes = 0;
  return true;
}

}  // namespace Quorvalen
