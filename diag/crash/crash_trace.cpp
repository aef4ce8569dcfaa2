// diag/crash/crash_trace.cpp — the crash and exit report writer.
//
// Index: guest peeks; the fault object; the guest CPU and RAM peeks; the
// native stack walk; the report in order (psx_crash_trace_dump).
#include "diag/crash/crash_trace.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include "diag/crash/crash_handlers.h"
#include "diag/diag_sources.h"
#include "diag/guest/guest_view.h"
#include "diag/text/diag_text.h"
#include "diag/trace/fntrace.h"
#include "platform/native_stack.h"

#ifndef QV_BUILD_TEXT
#define QV_BUILD_TEXT "unknown"
#endif

namespace {

using qv::diag::Controls;
using qv::diag::DiagText;

// The scratchpad's physical address and size. It is tested apart from main RAM because it lives in
// a buffer of its own.
constexpr uint32_t kScratchBase = 0x1F800000u, kScratchBytes = 1024;
// Drops the top three address bits, which select the segment: 0x80165000 and 0xA0165000 both
// become 0x00165000.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
// The scan reads at most 512 slots of 8 bytes, which is 4096 bytes above the stack pointer, and
// stops early at 24 hits.
constexpr int kScanSlots = 512, kScanHits = 24;
// The walk has three separate limits: return addresses counted, runs printed and distinct
// addresses in the histogram. Reaching one of the last two does not stop the counting.
constexpr int kMaxReturnAddresses = 300000, kMaxRuns = 256, kHistogramSize = 24;
constexpr uint64_t kUnknownWindow = 65536, kUnknownShown = 50, kDispatchShown = 256;
constexpr uint32_t kSegmentMissesShown = 50;
constexpr uintptr_t kUnboundedWalkBytes = 1u << 20;

// Everything the writer uses is static: a crash never allocates.
char s_buf[PSX_CRASH_REPORT_BYTES];
// One buffer for each side text, handed to its producer with its size. A text that does not fit
// its buffer is left out of the report, so these sizes decide what can appear.
char s_re954[8192];
char s_stack_profile[24576];
char s_xprobe[1 << 20];
char s_ce_profile[49152];
char s_reason[384];
char s_degraded[640];
char s_module[520];
// Scratch space for one guest peek. Its size is also the upper bound of a peek, and each put_peek
// overwrites what the last one left.
uint8_t s_peek[kScratchBytes];
// Holds one page of the native stack at a time, so the walk reads its slots from a copy and a page
// that cannot be read is noticed before any slot is used.
uint8_t s_page[4096];
// 1 while a report is being written. It guards all the static buffers here, which have no other
// lock.
std::atomic<int> s_writing{0};

// Starts an empty text over the static buffer. The sections append to this one object by
// reference, so the order of the calls is the order of the JSON.
DiagText report() { return DiagText{s_buf, sizeof s_buf, 0}; }

// ---- Guest peeks -------------------------------------------------------------

void put_peek(DiagText &t, const char *sep, const char *name, uint32_t addr, uint32_t n) {
  // The length printed is the number of bytes read, not the number asked for. An address that
  // cannot be peeked gives len 0 and an empty hex string, and the object stays valid JSON.
  const uint32_t got = crash_peek_guest(addr, s_peek, n < sizeof s_peek ? n : sizeof s_peek);
  t.put("%s\"%s\":{\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"", sep, name, addr, static_cast<int>(got));
  t.put_hex(s_peek, got);
  t.put_str("\"}");
}

// ---- The fault object -----------------------------------------------------------

// The process that sent the signal with kill(2), tgkill or sigqueue, or 0
// when the kernel raised it for a fault. For a sent signal the address and
// the page-fault bits mean nothing (si_addr overlays the sender's pid).
pid_t sender_of(const PsxCrashFault &f) {
  if (!f.info) return 0;
  const siginfo_t *si = static_cast<const siginfo_t *>(f.info);
  return si->si_code <= 0 ? si->si_pid : 0;
}

// Decodes the processor's page-fault error code: bit 4 marks an instruction fetch and bit 1 a
// write. The fetch is tested first, and a fault with neither bit set was a read. Signals without a
// page fault behind them give "?".
const char *access_kind(const PsxCrashFault &f, const qv::platform::FaultRegisters &r) {
  if ((f.signal != SIGSEGV && f.signal != SIGBUS) || sender_of(f) || !f.info) return "?";
  if (r.page_fault_error & 0x10) return "execute";
  return (r.page_fault_error & 0x2) ? "write" : "read";
}

// A memory fault the kernel raised has the address it could not reach; a
// signal sent by a process, or any other signal, has none and reads 0.
uintptr_t fault_address(const PsxCrashFault &f) {
  if (!f.info || (f.signal != SIGSEGV && f.signal != SIGBUS) || sender_of(f)) return 0;
  return reinterpret_cast<uintptr_t>(static_cast<const siginfo_t *>(f.info)->si_addr);
}

// Writes the "seh" object from the signal information and the interrupted registers. "code" is the
// signal number, so SIGSEGV (11) prints as 0x0000000B. "address" is the instruction that was
// running, while "fault_addr" is the memory it tried to reach.
void put_fault(DiagText &t, const PsxCrashFault &f) {
  qv::platform::FaultRegisters r;
  qv::platform::fault_registers(f.context, &r);
  uintptr_t stack_lo = 0, stack_hi = 0;
  // The result is not tested: for a thread whose stack was never recorded both bounds stay 0 and
  // are printed as 0x0. The base is the high end of the stack and the limit the low end.
  diag_crash_thread_stack(&stack_lo, &stack_hi);
  t.put("  \"seh\": {\n    \"code\": \"0x%08lX\",\n    \"address\": \"%p\",\n    \"access\": \"%s\",\n"
        "    \"fault_addr\": \"0x%llX\",\n",
        static_cast<unsigned long>(f.signal), reinterpret_cast<void *>(r.rip), access_kind(f, r),
        static_cast<unsigned long long>(fault_address(f)));
  t.put("    \"rip\": \"0x%llX\",\n    \"rsp\": \"0x%llX\",\n    \"stack_base\": \"0x%llX\",\n"
        "    \"stack_limit\": \"0x%llX\",\n",
        static_cast<unsigned long long>(r.rip), static_cast<unsigned long long>(r.rsp),
        static_cast<unsigned long long>(stack_hi), static_cast<unsigned long long>(stack_lo));
  if (const pid_t sender = sender_of(f))
    t.put("    \"sent_by\": \"process %ld\",\n", static_cast<long>(sender));
  t.put("    \"thread_id\": %lu,\n    \"registers\": {\"rax\":\"0x%llX\",\"rcx\":\"0x%llX\",\"rdx\":\"0x%llX\","
        "\"r8\":\"0x%llX\",\"r9\":\"0x%llX\"},\n",
        static_cast<unsigned long>(qv::platform::current_thread_id()), static_cast<unsigned long long>(r.rax),
        static_cast<unsigned long long>(r.rcx), static_cast<unsigned long long>(r.rdx),
        static_cast<unsigned long long>(r.r8), static_cast<unsigned long long>(r.r9));
  // The offset from the module's base stays the same wherever the module is loaded, so it can be
  // looked up in the binary's symbols. Without a known module the path is "?" and base and offset
  // are 0.
  qv::platform::ModuleInfo m;
  const bool known = qv::platform::module_of(r.rip, &m);
  t.put("    \"module\": \"%s\",\n    \"module_base\": \"%p\",\n    \"module_offset\": \"0x%llX\",\n",
        known ? qv::diag::escape_json(s_module, sizeof s_module, m.path, 519, Controls::Drop) : "?",
        reinterpret_cast<void *>(known ? m.base : 0), static_cast<unsigned long long>(known ? r.rip - m.base : 0));
  // Values on the stack that point into executable code: a rough call chain.
  t.put_str("    \"stack_scan\": [");
  int hits = 0;
  for (int i = 0; i < kScanSlots && hits < kScanHits; ++i) {
    uint64_t v = 0;
    // The read can fail, as when the scan runs past the top of the stack or the stack pointer
    // itself is bad. The scan then ends with the hits found so far.
    if (!qv::platform::read_own_memory(r.rsp + 8u * uint64_t(i), &v, sizeof v)) break;
    qv::platform::ModuleInfo vm;
    // Small values are dismissed before the costlier module lookup. Nothing checks that a call
    // precedes the address, so old function pointers left on the stack can show up as well.
    if (v <= 0xFFFF || !qv::platform::module_of(v, &vm)) continue;
    t.put("%s\n      {\"module\": \"%s\", \"offset\": \"0x%llX\"}", hits ? "," : "",
          qv::diag::escape_json(s_module, sizeof s_module, qv::platform::file_name_of(vm.path), 519, Controls::Drop),
          static_cast<unsigned long long>(v - vm.base));
    ++hits;
  }
  t.put_str("\n    ]\n  },\n");
}

// ---- The guest CPU and RAM peeks ---------------------------------------------------

void put_cpu(DiagText &t) {
  const CPUState *cpu = debug_server_cpu();
  if (!cpu) {
    t.put_str("  \"cpu\": null,\n");
    return;
  }
  const uint32_t sr = cpu->cop0[12];
  t.put("  \"cpu\": {\n    \"pc\": \"0x%08X\",\n    \"hi\": \"0x%08X\",\n    \"lo\": \"0x%08X\",\n    \"sr\": \"0x%08X\",\n"
        "    \"cause\": \"0x%08X\",\n    \"epc\": \"0x%08X\",\n    \"iec\": %u,\n    \"im2\": %u,\n    \"gpr\": [",
        cpu->pc, cpu->hi, cpu->lo, sr, cpu->cop0[13], cpu->cop0[14], sr & 1u, (sr >> 10) & 1u);
  for (int i = 0; i < 32; ++i) t.put("%s\"0x%08X\"", i ? "," : "", cpu->gpr[i]);
  t.put_str("]\n  },\n");
}

// Shows guest memory around the return address (register 31) and around s0 (register 16), both
// rounded down to a word. With ra at 0x80010040 the first peek covers 0x80010020 to 0x8001005F,
// half before the return point and half after. Without a CPU both addresses are 0, which peeks at
// the start of RAM.
void put_ram_peeks(DiagText &t) {
  const CPUState *cpu = debug_server_cpu();
  const uint32_t ra = cpu ? cpu->gpr[31] & ~3u : 0, s0 = cpu ? cpu->gpr[16] & ~3u : 0;
  t.put_str("  \"ram_peeks\": {");
  // The subtraction is skipped for values below 32, which would otherwise wrap round to the top of
  // the address space.
  put_peek(t, "", "ra", ra >= 32 ? ra - 32 : ra, 64);
  put_peek(t, ",", "s0", s0 >= 16 ? s0 - 16 : s0, 48);
  // A target of 0 means that no direct jump stands before ra. The key is still written, with an
  // empty peek, so readers find the same fields in each report.
  if (const uint32_t target = crash_jal_target(ra))
    put_peek(t, ",", "jal_target", target, 64);
  else
    t.put_str(",\"jal_target\":{\"addr\":\"0x00000000\",\"len\":0,\"hex\":\"\"}");
  put_peek(t, ",", "overlay_80165000", 0x80165000u, 64);
  const uint8_t *scratch = g_psx_diag.scratchpad();
  t.put(",\"scratchpad\":{\"addr\":\"0x1F800000\",\"len\":%d,\"hex\":\"", scratch ? int(kScratchBytes) : 0);
  if (scratch) t.put_hex(scratch, kScratchBytes);
  // Closes both the scratchpad object and ram_peeks.
  t.put_str("\"}},\n");
}

// Adds JSON text made by another layer. With a key the text is the value, and the key and trailing
// comma are added here. Without one it goes in as it is, so it must bring its own key and its own
// trailing comma.
void put_side_text(DiagText &t, const char *key, char *buf, int cap, int (*fill)(char *, int)) {
  const int n = fill(buf, cap);
  // Zero or less means there is nothing to show. A length of cap or more means the text was cut,
  // and half a JSON value would spoil the whole report, so it is dropped.
  if (n <= 0 || n >= cap) return;
  if (key)
    t.put("  \"%s\": %s,\n", key, buf);
  else
    t.put_raw(buf, static_cast<size_t>(n));
}

// ---- The native stack walk ------------------------------------------------------------

// True when the bytes before v hold a call instruction that returns to v.
bool follows_call(uintptr_t v) {
  uint8_t b[8];
  // Loads b[2] to b[7] with the six bytes before v, enough for the longest form tested. b[0] and
  // b[1] stay unset, so at() may be asked for 1 to 6 only.
  if (!qv::platform::read_own_memory(v - 6, b + 2, 6)) return false;
  // b[8 - k] is the byte at v - k.
  const auto at = [&](int k) { return b[8 - k]; };
  if (at(5) == 0xE8) return true;                                       // call rel32
  if (at(3) == 0xFF && (at(2) & 0xF8) == 0xD0) return true;             // call register
  if (at(3) == 0xFF && (at(2) & 0xF8) == 0x10) return true;             // call through a register
  if (at(6) == 0xFF && at(5) == 0x15) return true;                      // call through rip-relative memory
  if (at(4) == 0xFF && (at(3) & 0xF8) == 0x50) return true;             // call through register + disp8
  return false;
}

// Counts how often each return address occurs, for the first 24 distinct ones met. Later newcomers
// are dropped, but the counts of those already held stay exact. Entries keep the order in which
// they were first seen and are not sorted by count.
struct Histogram {
  uint32_t rva[kHistogramSize];
  uint32_t n[kHistogramSize];
  int used;
  void add(uint32_t v) {
    for (int i = 0; i < used; ++i)
      if (rva[i] == v) {
        ++n[i];
        return;
      }
    if (used < kHistogramSize) {
      rva[used] = v;
      n[used++] = 1;
    }
  }
};
// Static like the other buffers. Setting used to 0 is enough to empty it, since add writes an
// entry in full before it counts.
Histogram s_histogram;

// Walks the stack from start towards higher addresses and takes each aligned slot that looks like
// a return address into the program's own code. No frame pointers or unwind tables are needed, so
// it works on a damaged chain, but stale addresses in dead slots are counted too.
void put_native_stack(DiagText &t, uintptr_t start) {
  qv::platform::ModuleInfo image;
  const bool have_image = qv::platform::program_image(&image);
  t.put("  \"native_stack\": {\n    \"module_base\": \"0x%llX\",\n    \"text_lo_rva\": \"0x%llX\",\n"
        "    \"text_hi_rva\": \"0x%llX\",\n    \"frames\": [",
        static_cast<unsigned long long>(image.base), static_cast<unsigned long long>(image.exec_lo - image.base),
        static_cast<unsigned long long>(image.exec_hi - image.base));
  uintptr_t stack_lo = 0, stack_hi = 0;
  // The recorded bounds count only if start lies inside them. A thread that crashed while on
  // another stack would otherwise be measured against the wrong end.
  const bool bounded = diag_crash_thread_stack(&stack_lo, &stack_hi) && start >= stack_lo && start < stack_hi;
  // A stack the thread library does not know (a fiber's, the signal stack)
  // is walked until an unreadable page, and never further than this.
  const uintptr_t limit = bounded ? stack_hi : start + kUnboundedWalkBytes;
  Histogram &h = s_histogram;
  h.used = 0;
  int total = 0, runs = 0, run_n = 0;
  uint32_t run_rva = 0;
  // Goes page by page from the page that holds start. Without the program's image no address can
  // be judged, so the loop does not run and the lists stay empty.
  for (uintptr_t page = start & ~uintptr_t(4095); have_image && total < kMaxReturnAddresses; page += 4096) {
    if (page >= limit) break;
    if (!qv::platform::read_own_memory(page, s_page, sizeof s_page)) break;  // unmapped or a guard page
    // In the first page the slots below start are skipped, rounding up to 8: a start ending in
    // 0x234 begins at offset 0x238. Later pages begin at 0.
    for (uintptr_t off = page < start ? (start - page + 7) & ~uintptr_t(7) : 0; off < 4096 && total < kMaxReturnAddresses;
         off += 8) {
      uint64_t v;
      std::memcpy(&v, s_page + off, 8);
      // The margin of 7 keeps the six bytes that follow_call reads inside the executable range.
      // The cheap range test comes first because most slots fail it.
      if (v < image.exec_lo + 7 || v >= image.exec_hi || !follows_call(v)) continue;
      const uint32_t rva = static_cast<uint32_t>(v - image.base);
      ++total;
      h.add(rva);
      // Equal neighbours are folded into one run, which keeps deep recursion short: A A A B
      // becomes A with n 3, then B with n 1.
      if (run_n && rva == run_rva) {
        ++run_n;
        continue;
      }
      // A run is printed only when a different address ends it. Past 256 runs nothing more is
      // printed, while total and the histogram go on counting.
      if (run_n && runs < kMaxRuns) t.put("%s{\"rva\":\"0x%X\",\"n\":%d}", runs++ ? "," : "", run_rva, run_n);
      run_rva = rva;
      run_n = 1;
    }
  }
  // The last run has no successor to end it, so it is printed here.
  if (run_n && runs < kMaxRuns) t.put("%s{\"rva\":\"0x%X\",\"n\":%d}", runs++ ? "," : "", run_rva, run_n);
  t.put("],\n    \"total_frames\": %d,\n    \"runs_emitted\": %d,\n    \"histogram\": [", total, runs);
  for (int i = 0; i < h.used; ++i) t.put("%s{\"rva\":\"0x%X\",\"n\":%u}", i ? "," : "", h.rva[i], h.n[i]);
  t.put_str("]\n  },\n");
}

// ---- The tails -------------------------------------------------------------------------

void put_tails(DiagText &t, const PsxDiagReportState &st) {
  const uint64_t dispatch_total = crash_trace_dispatch_seq_get();
  uint64_t count = dispatch_total < 65536 ? dispatch_total : 65536;
  // The newest entries are shown, oldest first. With a total of 300, count is 256 and the sequence
  // numbers run from 44 to 299.
  if (count > kDispatchShown) count = kDispatchShown;
  t.put("  \"dispatch_tail\": {\n    \"total\": %llu,\n    \"count\": %d,\n    \"addrs\": [",
        static_cast<unsigned long long>(dispatch_total), static_cast<int>(count));
  for (uint64_t i = 0; i < count; ++i)
    t.put("%s\"0x%08X\"", i ? "," : "",
          crash_trace_dispatch_ring_get(static_cast<uint32_t>(dispatch_total - count + i)));
  t.put_str("]\n  },\n");

  const uint64_t unknown_total = crash_trace_unknown_seq_get();
  count = unknown_total < kUnknownWindow ? unknown_total : kUnknownWindow;
  if (count > kUnknownShown) count = kUnknownShown;
  t.put("  \"unknown_dispatch_tail\": {\n    \"total\": %llu,\n    \"count\": %d,\n    \"entries\": [",
        static_cast<unsigned long long>(unknown_total), static_cast<int>(count));
  for (uint64_t i = 0; i < count; ++i) {
    PsxUnknownDispatch e;
    // Entries are asked for by sequence number: with a total of 70, count is 50 and the numbers
    // are 20 to 69.
    crash_trace_unknown_get(&e, unknown_total - count + i);
    t.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
          "\"a1\":\"0x%08X\",\"frame\":%u}",
          i ? "," : "", static_cast<unsigned long long>(e.seq), e.addr, e.phys, e.ra, e.a0, e.a1, e.frame);
  }
  t.put_str("]\n  },\n");

  // Four parallel arrays filled by one call, where index i describes the same miss in each. They
  // are static to keep them off the signal stack.
  static uint32_t addrs[kSegmentMissesShown], homes[kSegmentMissesShown], kinds[kSegmentMissesShown];
  static uint64_t counts[kSegmentMissesShown];
  const uint32_t misses = g_psx_diag.segment_miss_summary(addrs, homes, counts, kinds, kSegmentMissesShown);
  t.put("  \"segment_misses\": {\n    \"total\": %llu,\n    \"unique\": %u,\n    \"top\": [",
        static_cast<unsigned long long>(g_psx_diag.segment_miss_total()), g_psx_diag.segment_miss_unique());
  // Bounded by the array size as well as by the returned number, so a larger answer cannot lead
  // past the arrays.
  for (uint32_t i = 0; i < misses && i < kSegmentMissesShown; ++i)
    t.put("%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}", i ? "," : "", addrs[i], homes[i],
          static_cast<unsigned long long>(counts[i]), g_psx_diag.segment_miss_kind_name(kinds[i]));
  t.put_str("]\n  },\n");

  // Only the latest entry is kept in the report state, so the list has one element or none,
  // whatever the total.
  t.put("  \"dirty_block_tail\": {\n    \"total\": %llu,\n    \"count\": %d,\n    \"entries\": [",
        static_cast<unsigned long long>(st.block_log_total), st.block_log_total ? 1 : 0);
  if (st.block_log_total)
    t.put("{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"frame\":%u}",
          static_cast<unsigned long long>(st.block_log_seq), st.block_log_target, st.block_log_ra, st.block_log_a0,
          st.block_log_a1, st.block_log_frame);
  // The last two braces end this section and the report's outer object, which is why no comma
  // follows.
  t.put_str("]\n  }\n}\n");
}

}  // namespace

extern "C" {

// Copies up to n bytes of guest memory and returns how many it copied, 0 when the address is not
// readable here. It reads the host's buffers directly, without a guest load, so peeking has no
// effect on guest devices.
uint32_t crash_peek_guest(uint32_t addr, uint8_t *dest, uint32_t n) {
  const uint32_t p = addr & kPhysMask;
  // The subtraction is unsigned: an address below the scratchpad wraps to a huge value, so one
  // comparison tests both ends.
  if (p - kScratchBase < kScratchBytes) {
    const uint8_t *scratch = g_psx_diag.scratchpad();
    if (!scratch) return 0;
    const uint32_t off = p - kScratchBase;
    // Stops at the end of the scratchpad: 64 bytes asked for at 0x1F8003F0 give 16.
    const uint32_t take = n < kScratchBytes - off ? n : kScratchBytes - off;
    std::memcpy(dest, scratch + off, take);
    return take;
  }
  // Passes only physical addresses below 0x00800000, the 8 MB window where RAM and its mirrors
  // lie.
  if (addr & 0x1F800000u) return 0;  // I/O, expansion, BIOS: not read
  const uint8_t *ram = *g_psx_diag.ram;
  const uint32_t size = *g_psx_diag.ram_size;
  if (!ram || !size) return 0;
  // The mask folds the mirrors onto the real memory. With a mask of 0x1FFFFF, 0x00365000 reads the
  // same bytes as 0x00165000.
  const uint32_t off = p & *g_psx_diag.ram_mask;
  if (off >= size) return 0;
  const uint32_t take = n < size - off ? n : size - off;
  std::memcpy(dest, ram + off, take);
  return take;
}

// Recovers the callee from the return address. On MIPS a call returns past its delay slot, so the
// jump itself is 8 bytes before ra. Returns 0 when that word cannot be read or is not a direct
// jump, as after a call through a register.
uint32_t crash_jal_target(uint32_t ra) {
  if (ra < 8) return 0;
  uint8_t w[4];
  if (crash_peek_guest(ra - 8, w, 4) != 4) return 0;
  // Guest words are little-endian. Building them from bytes makes no demand on the host's
  // alignment.
  const uint32_t word = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
  const uint32_t op = word >> 26;
  // Opcode 2 is j and 3 is jal.
  if (op != 2 && op != 3) return 0;
  // The instruction holds 26 bits of word address, and the top four bits come from the jump's own
  // location. With ra 0x80010008 and the word 0x0C059400, the shifted field is 0x00165000 and the
  // target 0x80165000.
  return ((ra - 8) & 0xF0000000u) | ((word << 2) & 0x0FFFFFFCu);
}

// Builds the report in the static buffer and writes it to the file twice, first without the native
// stack and the tails, then in full. fault is null when no signal led here, as at a normal exit.
void psx_crash_trace_dump(const char *reason, const PsxCrashFault *fault) {
  int expected = 0;
  // A caller that finds a report in progress returns at once instead of waiting. Waiting would
  // hang for good if the writer itself faulted and its handler came back here on the same thread.
  if (!s_writing.compare_exchange_strong(expected, 1)) return;  // one report at a time
  PsxDiagReportState st;
  // Taken once, so the header, the loader section and the tails all describe the same snapshot.
  g_psx_diag.read_report_state(&st);
  char when[32];
  qv::diag::format_utc(when, static_cast<long long>(std::time(nullptr)));
  qv::diag::escape_json(s_reason, sizeof s_reason, reason, 383, Controls::Drop);
  // An empty reason would leave a blank field in the report.
  if (!s_reason[0]) std::strcpy(s_reason, "(unknown)");
  qv::diag::escape_json(s_degraded, sizeof s_degraded, st.autocompile_degraded_reason, 639, Controls::Blank);

  DiagText t = report();
  t.put("{\n  \"reason\": \"%s\",\n  \"exit_origin\": \"%s\",\n  \"autocompile_degraded\": %d,\n"
        "  \"autocompile_degraded_reason\": \"%s\",\n  \"build\": \"%s\",\n  \"timestamp\": \"%s\",\n"
        "  \"frame\": %llu,\n  \"dispatch_depth\": %d,\n  \"last_func_addr\": \"0x%08X\",\n"
        "  \"last_store_pc\": \"0x%08X\",\n  \"interp_unsupported\": {\n    \"midblock_count\": %llu,\n"
        "    \"pc\": \"0x%08X\",\n    \"insn\": \"0x%08X\",\n    \"reason\": \"%s\",\n    \"block_entry\": \"0x%08X\",\n"
        "    \"entry_ra\": \"0x%08X\",\n    \"entry_sp\": \"0x%08X\",\n    \"insns_into_block\": %u\n  },\n",
        s_reason, psx_crash_trace_exit_origin(), st.autocompile_degraded_reason ? 1 : 0, s_degraded, QV_BUILD_TEXT,
        when, static_cast<unsigned long long>(g_psx_diag.host_frame()), st.dispatch_depth, g_debug_current_func_addr,
        *g_psx_diag.last_store_pc, static_cast<unsigned long long>(st.interp_midblock_count), st.interp_pc,
        st.interp_insn, st.interp_reason ? st.interp_reason : "(none)", st.interp_block_entry, st.interp_entry_ra,
        st.interp_entry_sp, st.interp_insns_into_block);
  // An abort is no fault: its report has no fault object, though its stack
  // walk starts where the abort was raised.
  if (fault && fault->signal != SIGABRT) put_fault(t, *fault);
  // From here to the side texts each section ends with a comma, because native_stack follows in
  // both versions of the report.
  put_cpu(t);
  put_ram_peeks(t);
  t.put("  \"overlay_loader\": {\n    \"inprogress\": \"0x%08X\",\n    \"load_freeze\": %d,\n"
        "    \"resimulating\": %d,\n    \"loads_allowed\": %d,\n    \"active\": %d,\n    \"valid_count\": %d,\n"
        "    \"registered\": %d,\n    \"regions_checked\": %d,\n    \"last_crc\": \"0x%08X\",\n"
        "    \"last_file_found\": %d,\n    \"loads\": %u,\n    \"invalidations\": %u,\n    \"revalidations\": %u,\n"
        "    \"stale_blocked\": %llu,\n    \"disp_native\": %llu,\n    \"disp_interp\": %llu\n  },\n",
        st.loader_inprogress, st.loader_load_freeze, st.loader_resimulating,
        !st.loader_load_freeze && !st.loader_resimulating ? 1 : 0, st.loader_active, st.loader_valid_count,
        st.loader_registered, st.loader_regions_checked, st.loader_last_crc, st.loader_last_file_found,
        st.loader_loads, st.loader_invalidations, st.loader_revalidations,
        static_cast<unsigned long long>(st.loader_stale_blocked), static_cast<unsigned long long>(st.loader_disp_native),
        static_cast<unsigned long long>(st.loader_disp_interp));
  // Nothing in this build writes the ring of recent function addresses.
  t.put("  \"recursion_func\": \"0x%08X\",\n  \"recent_fn\": {\n    \"total\": %u,\n    \"count\": %d,\n"
        "    \"addrs\": []\n  },\n",
        st.recursion_func, 0u, 0);
  put_side_text(t, nullptr, s_re954, sizeof s_re954, g_psx_diag.re954_json);
  put_side_text(t, "stack_profile", s_stack_profile, sizeof s_stack_profile, g_psx_diag.stack_profile_json);
  put_side_text(t, "xprobe", s_xprobe, sizeof s_xprobe, g_psx_diag.xprobe_json);
  put_side_text(t, "ce_profile", s_ce_profile, sizeof s_ce_profile, ce_profile_json);

  // A complete report first, then the riskier walk of the native stack.
  const size_t before_stack = t.len;
  static const char kNoStack[] = "  \"native_stack\": null\n}\n";
  // If the walk or the tails fail, this shorter file is what remains. It is written only when the
  // closing text was accepted, so that it ends as valid JSON.
  if (t.put_raw(kNoStack, sizeof kNoStack - 1)) qv::diag::write_whole_file(PSX_CRASH_REPORT_FILE, t.buf, t.len);
  // Takes the closing text off again, so that the real native_stack section follows the side
  // texts.
  t.len = before_stack;
  t.buf[t.len] = '\0';

  qv::platform::FaultRegisters regs;
  uintptr_t start = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // The fault handlers run on an alternate stack, where this function's own frame would lead the
  // walk to the wrong place. The interrupted stack pointer is used instead, rounded down to a
  // slot. Without a fault the walk starts at the present frame.
  if (fault && qv::platform::fault_registers(fault->context, &regs)) start = regs.rsp & ~uintptr_t(7);
  put_native_stack(t, start);
  put_tails(t, st);
  // Writes the full report to the same file name as the shorter one.
  qv::diag::write_whole_file(PSX_CRASH_REPORT_FILE, t.buf, t.len);
  // Released only after the last use of the static buffers, so that a later call can write a new
  // report.
  s_writing.store(0);
}

}  // extern "C"
