// Records read from guest memory and the GPU at request time: the BIOS
// kernel's event control blocks, and the GPU's histories of CPU-to-VRAM
// uploads and VRAM-to-CPU reads.
#include "frontend/debug/debug_commands_frontend.h"

#include "diag/guest/guest_view.h"
#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_text.h"
#include "frontend/services/host_services.h"
#include "gpu/gpu_diag.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// Guest addresses of two words: the table's base and its size in bytes.
constexpr uint32_t kEvcbTableWord = 0x120, kEvcbSizeWord = 0x124;
// 923 is the largest size that still divides to 32 blocks (32 x 28 = 896, 33 x 28 = 924). Anything
// above it takes kDebugEvcbMax instead of the quotient.
constexpr uint32_t kEvcbBytes = 28, kEvcbAllBytes = 923;
// The rooms leave 500 and 300 bytes of the reply for the last entry begun.
constexpr size_t kHistoryReply = 65536, kA0Room = 65036, kC0Room = 65236;

// Builds the value from single bytes, lowest address first, so the address needs no alignment:
// bytes 10 20 00 80 (hex) give 0x80002010. bytes must not exceed 4, or the shift would reach the
// width of the word.
uint32_t read_le(uint32_t addr, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= (psx_read_byte(addr + uint32_t(i)) & 0xFFu) << (8 * i);
  return v;
}

// A snapshot of the kernel's EvCB table as it stands, one line per piece.
void cmd_evcb_snapshot(int id, const char *) {
  const CPUState *cpu = debug_server_cpu();
  if (!cpu) return debug_reply_error(id, "no cpu ptr");
  DebugEvcbSnapshot e{};
  // All ones instead of the 0 that the cleared record would show.
  e.seq = e.fn_entry_seq = ~0ull;
  e.evcb_base = read_le(kEvcbTableWord, 4);
  e.evcb_total_bytes = read_le(kEvcbSizeWord, 4);
  // Whole blocks only: 448 bytes give 16, and 460 bytes also give 16.
  e.entry_count = e.evcb_total_bytes > kEvcbAllBytes ? kDebugEvcbMax : e.evcb_total_bytes / kEvcbBytes;
  // Registers 4, 5 and 2 are a0, a1 and v0 in the MIPS convention, read as they stand when the
  // request is served.
  e.a0 = cpu->gpr[4];
  e.a1 = cpu->gpr[5];
  e.v0 = cpu->gpr[2];
  e.counter_7514 = read_le(0x7514, 4);
  e.flag_755A = read_le(0x755A, 1);
  e.flag_75C0 = read_le(0x75C0, 4);
  e.frame = static_cast<uint32_t>(s_frame_count);
  // Blocks past the end of RAM are not read; the count stays as the size
  // gives it and those blocks show zeros.
  const uint32_t start = e.evcb_base & g_psx_ram_mask & 0x7FFFFFu;
  for (uint32_t i = 0; i < e.entry_count; ++i) {
    const uint32_t at = start + kEvcbBytes * i;
    // A block that straddles the end of RAM is skipped too. Addresses only rise with i, so the
    // first one out of range ends the loop.
    if (at + kEvcbBytes > g_psx_ram_size) break;
    // Five words are the first 20 of a block's 28 bytes; the last 8 are not copied.
    for (int w = 0; w < 5; ++w) e.entries[i][w] = read_le(at + 4u * uint32_t(w), 4);
  }
  // The reply goes out in three sends, and the last one carries the closing brace and the newline.
  // They must stay in this order, with no error reply once the first has gone.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"snapshot\":", id);
  debug_evcb_emit(e);
  debug_server_send_line("}\n");
}

void cmd_a0_history(int id, const char *) {
  DebugText t(kHistoryReply);
  if (!t.ok()) return debug_reply_error(id, "OOM");
  const int count = gpu_get_a0_count();
  t.add("{\"id\":%d,\"ok\":true,\"count\":%d,\"uploads\":[", id, count);
  for (int i = 0; i < count && t.size() < kA0Room; ++i) {
    int x = 0, y = 0, w = 0, h = 0, words = 0;
    uint32_t fw0 = 0, fw1 = 0, func = 0, sp = 0, ra = 0, s1 = 0, s2 = 0, a0 = 0, a1 = 0, frame = 0, stk[10] = {};
    // Three getters describe one upload, so all of them must be given the same index.
    gpu_get_a0_history(i, &x, &y, &w, &h, &fw0, &fw1, &words);
    gpu_get_a0_extra(i, &func, &sp, &ra, &s1, stk);
    gpu_get_a0_src(i, &s2, &a0, &a1, &frame);
    // Remembers where the entry starts, before its comma.
    const size_t mark = t.size();
    bool ok = t.add("%s{\"i\":%d,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"words\":%d,"
                    "\"func\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\","
                    "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"frame\":%u,\"stk\":[",
                    i ? "," : "", i, x, y, w, h, fw0, fw1, words, func, sp, ra, s1, s2, a0, a1, frame);
    for (int k = 0; ok && k < 10; ++k) ok = t.add("%s\"0x%08X\"", k ? "," : "", stk[k]);
    // An entry takes several adds, so one that fails midway has open brackets. Cutting back to
    // mark removes it whole, comma included, and leaves the list ready to be closed.
    if (!(ok && t.add("]}"))) {
      t.truncate(mark);
      break;
    }
  }
  t.close("]}");
  t.send();
}

void cmd_c0_history(int id, const char *) {
  DebugText t(kHistoryReply);
  if (!t.ok()) return debug_reply_error(id, "oom");
  const int count = gpu_get_c0_count();
  // count is the number of entries that can be asked for by index; total comes from a counter of
  // its own.
  t.add("{\"id\":%d,\"ok\":true,\"count\":%d,\"total\":%llu,\"reads\":[", id, count,
        static_cast<ull>(gpu_get_c0_total()));
  for (int i = 0; i < count && t.size() < kC0Room; ++i) {
    int x = 0, y = 0, w = 0, h = 0, reads = 0;
    uint32_t func = 0, sp = 0, s1 = 0, fw0 = 0, fw1 = 0;
    gpu_get_c0_history(i, &x, &y, &w, &h, &func, &sp, &s1, &fw0, &fw1, &reads);
    // The frame has its own getter, read with the same index. The entry is written by one add, so
    // there is no mark to return to as in cmd_a0_history.
    if (!t.add("%s{\"i\":%d,\"frame\":%u,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"func\":\"0x%08X\",\"sp\":\"0x%08X\","
               "\"s1\":\"0x%08X\",\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"reads\":%d}",
               i ? "," : "", i, gpu_get_c0_frame(i), x, y, w, h, func, sp, s1, fw0, fw1, reads))
      break;
  }
  t.close("]}");
  t.send();
}

}  // namespace

const DebugCommandRow kDebugGuestRecordCommands[] = {
    {"evcb_snapshot", cmd_evcb_snapshot},
    {"a0_history", cmd_a0_history},
    {"c0_history", cmd_c0_history},
    {nullptr, nullptr},
};
