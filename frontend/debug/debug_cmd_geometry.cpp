// The precision-geometry and GTE commands: the PGXP switches with the
// OpenGL renderer's depth statistics, the precision shadow of registers and
// memory words, PGXP's triangle, store and word-miss rings, the combined
// geometry-correction report, the precise NCLIP statistics, the GTE
// register file and the GTE's trace dumps.
//
// Index: PGXP switches; shadow; rings; reports; GTE; the rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "diag/guest/guest_view.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "gpu/gpu_precision.h"
#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "render/opengl/gpu_gl_renderer.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// Answers requests about precise geometry by reading the state of PGXP, the renderer and the GTE
// and printing it as JSON. A handler parses its keys, applies any switches, collects figures
// through getters and builds the reply in a DebugText. Filtered rings share ring_reply, which
// takes a test and a print function, and the GTE's own dumps share gte_dump_reply, which wraps
// text the GTE has already formatted. Switch changes come before the figures are read in cmd_pgxp,
// but after the reply is built in cmd_nclip_stats.
constexpr size_t kShadowReply = 28800, kShadowRoom = 28671;
// A slot prints as at most 59 characters: a comma, two brackets, a 12-character quoted key and
// four numbers of up to ten digits with their commas. The budget of 72 covers that.
constexpr size_t kNclipSlotBytes = 72;
constexpr int kNclipSlots = 256;

// Parses into a local variable, so a missing key yields the fallback unchanged.
uint32_t hex_arg(const char *line, const char *key, uint32_t fallback) {
  uint32_t v = 0;
  return json_get_hex(line, key, &v) ? v : fallback;
}

// ---- PGXP switches ------------------------------------------------------------------------

void apply_pgxp_switches(const char *line) {
  // Here -1 stands for a switch that was not given, which keeps it apart from an explicit 0 that
  // turns the switch off.
  const int geometry = json_get_int(line, "geometry", -1), texture = json_get_int(line, "texture", -1);
  if (geometry >= 0) {
    gte_geometry_correction_set(geometry != 0);
    // Set again to its own value when not given, so the shadow's enable is
    // derived anew from both switches.
    gpu_texture_correction_set(texture >= 0 ? texture != 0 : gpu_texture_correction_enabled());
  } else if (texture >= 0) {
    // Reached when texture is given without geometry, so the geometry switch is left untouched.
    gpu_texture_correction_set(texture != 0);
  }
  // Setter and key are matched by position, so a new switch needs an entry at the same index in
  // both arrays and a higher loop bound.
  int (*const setters[])(int) = {pgxp_set_cpu_mode, pgxp_set_position_fallback, pgxp_set_preserve_projection,
                                 pgxp_set_culling};
  const char *const keys[] = {"cpu_mode", "position_fallback", "preserve_projection", "culling"};
  for (int i = 0; i < 4; ++i)
    if (const int v = json_get_int(line, keys[i], -1); v >= 0) setters[i](v != 0);
  double tolerance = 0;
  // Tolerance is a decimal number with no reserved value for "not given", so the parser's result
  // decides whether it is set.
  if (json_get_decimal(line, "tolerance", &tolerance)) pgxp_set_tolerance(float(tolerance));
}

// Reads the switches back through their getters rather than echoing the request. The text has no
// comma at either end, so cmd_pgxp and cmd_geom_correction supply the separators around it.
bool add_pgxp_switches(DebugText &t) {
  return t.add("\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,\"position_fallback\":%d,"
               "\"preserve_projection\":%d,\"culling\":%d",
               pgxp_enabled(), pgxp_cpu_mode(), double(pgxp_tolerance()), pgxp_position_fallback(),
               pgxp_preserve_projection(), pgxp_culling());
}

void cmd_pgxp(int id, const char *line) {
  // Applied before anything is read, so the reply shows the switches as they stand after this
  // request.
  apply_pgxp_switches(line);
  uint64_t tris = 0, clears = 0, seams = 0, reasons[5] = {};
  gl_renderer_pgxp_render_stats(&tris, &clears, &seams);
  // The array is printed by position as config, area, fill, threshold and present, so that order
  // must match the renderer's.
  gl_renderer_pgxp_depth_clear_reasons(reasons);
  DebugText t(1024);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,", id);
  add_pgxp_switches(t);
  t.close(",\"suppress\":%u,\"active\":%d,\"depth_buffer\":%d,\"depth_tris\":%llu,\"depth_clears\":%llu,"
          "\"seam_tris\":%llu,\"depth_clear_reasons\":{\"config\":%llu,\"area\":%llu,\"fill\":%llu,"
          "\"threshold\":%llu,\"present\":%llu}}",
          pgxp_test_suppress_depth(), pgxp_test_active(), gl_renderer_get_pgxp_depth(), ull(tris), ull(clears),
          ull(seams), ull(reasons[0]), ull(reasons[1]), ull(reasons[2]), ull(reasons[3]), ull(reasons[4]));
  t.send();
}

// ---- Shadow --------------------------------------------------------------------------------

void cmd_pgxp_shadow(int id, const char *line) {
  char space_text[16] = "";
  json_get_str(line, "space", space_text, sizeof space_text);
  // Selects general registers, GTE registers or, for other text and for a missing key, memory. The
  // number is passed on to pgxp_debug_shadow.
  const int space = std::strcmp(space_text, "gpr") == 0 ? 1 : (std::strcmp(space_text, "gte") == 0 ? 2 : 0);
  const uint32_t first = space ? uint32_t(json_get_int(line, "index", 0)) : hex_arg(line, "addr", 0);
  const int count = json_get_int_clamped(line, "count", 1, 1, 256);
  // The reserve is taken off the size requested here, so kShadowReply stands for the reply
  // including DebugText's own reserve.
  DebugText t(kShadowReply - DebugText::kReserve);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"slots\":[", id);
  for (int i = 0; i < count && t.size() <= kShadowRoom; ++i) {
    // Registers are numbered one by one, but memory is shadowed in words. From index 8 the third
    // key is 10; from address 0x80010000 it is 0x80010008.
    const uint32_t key = first + uint32_t(i) * (space ? 1u : 4u);
    int live = 0, flags = 0, x16 = 0, y16 = 0;
    uint32_t value = 0;
    int16_t z = 0;
    // The first key the shadow refuses ends the list, so a range running past the end returns the
    // slots before it instead of an error.
    if (!pgxp_debug_shadow(space, key, &live, &value, &flags, &x16, &y16, &z)) break;
    // Flags are cut to 16 bits and the depth goes through uint16_t, so a stored depth of -1 prints
    // as 65535 and not as a sign-extended 32-bit number.
    if (!t.add("%s{\"key\":\"0x%08X\",\"live\":%d,\"value\":\"0x%08X\",\"flags\":%u,\"x16\":%d,\"y16\":%d,\"z\":%u}",
               i ? "," : "", key, live ? 1 : 0, value, unsigned(flags) & 0xFFFFu, x16, y16, unsigned(uint16_t(z))))
      break;
  }
  t.close("]}");
  t.send();
}

// ---- Rings ------------------------------------------------------------------------------------

// The newest entries of a ring that pass keep(), at most count, listed
// oldest first by put().
template <typename Record, typename Keep, typename Put>
void ring_reply(int id, const char *head, uint64_t total, const Record *base, uint32_t capacity, int count,
                size_t per_entry, Keep keep, Put put) {
  // Guards against reading slots not yet written, and a capacity of zero gives held = 0, so the
  // remainder below is never taken with a zero divisor.
  const uint64_t held = total < capacity ? total : capacity;
  // Holds pointers into the ring and not copies, so the records must stay in place until the
  // second loop has printed them.
  std::unique_ptr<const Record *[]> taken(new (std::nothrow) const Record *[size_t(count)]);
  if (!taken) return debug_reply_error(id, "oom");
  int n = 0;
  // Walks from the newest record backwards and counts just those that pass, so a filter reaches
  // further back in the ring to fill count, unlike cmd_irqctx_ring. A null base gives an empty
  // list.
  for (uint64_t i = 0; base && i < held && n < count; ++i) {
    // With a total of 10 and a capacity of 4, the slots visited are 1, 0, 3 and 2, which hold
    // records 9, 8, 7 and 6.
    const Record &r = base[(total - 1 - i) % capacity];
    if (keep(r)) taken[size_t(n++)] = &r;
  }
  // Sized by the records actually kept, which is why they are gathered before any text is written.
  DebugText t(size_t(n) * per_entry + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%d,\"%s\":[", id, ull(total), n, head);
  // The pointers were collected newest first, so counting down prints oldest first, and index n -
  // 1 is the entry without a leading comma.
  for (int i = n - 1; i >= 0; --i)
    if (!put(t, *taken[size_t(i)], i == n - 1)) break;
  t.close("]}");
  t.send();
}

void cmd_pgxp_tri_ring(int id, const char *line) {
  PGXPTriRecord *base = nullptr;
  uint32_t capacity = 0;
  const uint64_t total = pgxp_tri_ring(&base, &capacity);
  const int frame = json_get_int(line, "frame", -1), pass = json_get_int(line, "pass", -1);
  // The rectangle test is switched on by the x0 key alone; the other three bounds take their
  // defaults if missing and have no effect without x0.
  const bool rect = std::strstr(line, "\"x0\"") != nullptr;
  const int x0 = json_get_int(line, "x0", -2048), y0 = json_get_int(line, "y0", -2048);
  const int x1 = json_get_int(line, "x1", 2047), y1 = json_get_int(line, "y1", 2047);
  const int count = json_get_int_clamped(line, "count", 4096, 1, 16384);
  // Frame and pass must both match where given; the rectangle is then an additional condition.
  auto keep = [&](const PGXPTriRecord &r) {
    if ((frame >= 0 && r.frame != uint32_t(frame)) || (pass >= 0 && r.pass != pass)) return false;
    if (!rect) return true;
    // One vertex inside, borders included, is enough. The test looks at native vertex positions
    // and not at area, so a triangle that covers the rectangle with its three corners outside is
    // not listed.
    for (int v = 0; v < 3; ++v) {
      const int x = r.raw_x[v], y = r.raw_y[v];
      if (x0 <= x && x <= x1 && y0 <= y && y <= y1) return true;
    }
    return false;
  };
  // Per vertex: source code, packet word, native x and y, precise x and y,
  // flag byte and depth.
  auto put = [](DebugText &t, const PGXPTriRecord &r, bool first) {
    if (!t.add("%s{\"seq\":%llu,\"f\":%u,\"a\":\"0x%08X\",\"op\":\"0x%02X\",\"pass\":%u,\"v\":[", first ? "" : ",",
               ull(r.seq), r.frame, r.source, r.opcode, r.pass))
      return false;
    // Vertices are plain arrays without keys to keep the reply short, so a client depends on the
    // order of these eight values.
    for (int v = 0; v < 3; ++v)
      if (!t.add("%s[%u,\"0x%08X\",%d,%d,%d,%d,%u,%u]", v ? "," : "", unsigned(r.source_code[v]), r.word[v],
                 int(r.raw_x[v]), int(r.raw_y[v]), r.precise_x16[v], r.precise_y16[v], unsigned(r.flags[v]),
                 unsigned(r.depth[v])))
        return false;
    return t.add("]}");
  };
  ring_reply(id, "tris", total, base, capacity, count, 400, keep, put);
}

void cmd_pgxp_store_ring(int id, const char *line) {
  PGXPStoreRecord *base = nullptr;
  uint32_t capacity = 0;
  const uint64_t total = pgxp_store_ring(&base, &capacity);
  // Tells a ring that does not exist apart from one that is merely empty, which ring_reply would
  // report alike.
  if (!base) return debug_reply_error(id, "pgxp store ring not allocated (engine never armed)");
  // The lower bound is included and the upper one is not: 0x80010000 to 0x80010010 covers 16
  // bytes, or four words.
  const uint32_t lo = hex_arg(line, "addr_lo", 0), hi = hex_arg(line, "addr_hi", 0xFFFFFFFFu);
  uint32_t pc = 0;
  // Kept as a separate flag because zero is a value a client may search for, so pc itself cannot
  // show whether the filter was requested.
  const bool by_pc = json_get_hex(line, "pc", &pc);
  const int frame = json_get_int(line, "frame", -1);
  const int count = json_get_int_clamped(line, "count", 1024, 1, 65536);
  ring_reply(
      id, "stores", total, base, capacity, count, 200,
      [&](const PGXPStoreRecord &r) {
        return lo <= r.address && r.address < hi && (frame < 0 || r.frame == uint32_t(frame)) && (!by_pc || r.pc == pc);
      },
      [](DebugText &t, const PGXPStoreRecord &r, bool first) {
        return t.add("%s{\"seq\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"a\":\"0x%08X\",\"v\":\"0x%08X\",\"op\":\"0x%02X\","
                     "\"reg\":%u,\"src_live\":%u,\"src_flags\":%u,\"dst_flags\":%u,\"x16\":%d,\"y16\":%d}",
                     first ? "" : ",", ull(r.seq), r.frame, r.pc, r.address, r.value, r.op, r.reg, r.src_live,
                     r.src_flags, r.dst_flags, r.x16, r.y16);
      });
}

// Code 0 and codes above 4 both come out as a question mark; the comparison keeps an unexpected
// code from indexing past the table.
const char *miss_reason(uint8_t code) {
  static const char *const kNames[] = {"?", "untracked", "mismatch", "partial", "no_z"};
  return code < 5 ? kNames[code] : "?";
}

// Has no filter, so it can compute its starting record directly and walk forward, without the
// collecting pass of ring_reply.
void cmd_pgxp_miss_ring(int id, const char *line) {
  PGXPWordMiss *base = nullptr;
  uint32_t capacity = 0;
  const uint64_t total = pgxp_word_miss_ring(&base, &capacity);
  const int count = json_get_int(line, "count", 256);
  // A negative count becomes zero before the conversion to unsigned could turn it into a huge
  // number. The limits by total and capacity follow before n is used to size the buffer.
  uint64_t n = count < 0 ? 0 : uint64_t(count);
  if (n > total) n = total;
  if (n > capacity) n = capacity;
  DebugText t(size_t(n) * 160 + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(total));
  for (uint64_t i = 0; base && i < n; ++i) {
    // With a total of 10, a capacity of 4 and n = 4, the slots are 2, 3, 0 and 1, holding records
    // 6 to 9 in order.
    const PGXPWordMiss &r = base[(total - n + i) % capacity];
    if (!t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"packet\":\"0x%08X\",\"shadow\":\"0x%08X\",\"flags\":%u,"
               "\"live\":%u,\"reason\":\"%s\"}",
               i ? "," : "", ull(r.seq), r.address, r.packet, r.shadow, r.flags, r.live, miss_reason(r.reason)))
      break;
  }
  t.close("]}");
  t.send();
}

// ---- Reports ----------------------------------------------------------------------------------

void cmd_geom_correction(int id, const char *) {
  uint64_t tc[5] = {};
  // The five outputs are printed by position as attempts, armed, no_correction, no_source and
  // no_depth.
  gpu_texture_correction_stats(&tc[0], &tc[1], &tc[2], &tc[3], &tc[4]);
  int32_t lookups = 0, hits = 0, unrecorded = 0, ambiguous = 0;
  gte_geometry_correction_stats(&lookups, &hits, &unrecorded, &ambiguous);
  PgxpStats s{};
  pgxp_get_stats(&s);
  DebugText t(4096);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"geometry_correction\":%d,\"texture_correction\":%d,\"geometry_vertex_hits\":%u,"
        "\"perspective_triangles\":%llu,\"texcorr\":{\"attempts\":%llu,\"armed\":%llu,\"no_correction\":%llu,"
        "\"no_source\":%llu,\"no_depth\":%llu},\"lookups\":%d,\"miss_unrecorded\":%d,\"miss_ambiguous\":%d,\"pgxp\":{",
        id, gte_geometry_correction_enabled(), gpu_texture_correction_enabled(), gte_geometry_correction_hits(),
        ull(gpu_texture_correction_hits()), ull(tc[0]), ull(tc[1]), ull(tc[2]), ull(tc[3]), ull(tc[4]), lookups,
        unrecorded, ambiguous);
  add_pgxp_switches(t);
  // These 21 names are paired by position with the counters from lookups onward, so they must
  // follow the field order of PgxpStats. The remaining six counters, for words, are printed by
  // field name after the loop.
  static const char *const kNames[] = {"lookups", "dataflow_hit", "fallback_hit", "native", "value_mismatch",
                                       "trunc_reject", "tolerance_reject", "depth_only", "w_valid", "produced",
                                       "swc2_stores", "ppp_produced", "ppp_window_fallback", "tri_precise",
                                       "tri_mixed", "tri_native", "rect_bypass", "rect_partial", "nclip_precise",
                                       "nclip_disagree", "nclip_corrected"};
  const uint64_t *counters = &s.lookups;  // the record's 27 counters in reply order
  for (size_t i = 0; i < sizeof kNames / sizeof *kNames; ++i) t.add(",\"%s\":%llu", kNames[i], ull(counters[i]));
  // The three closing braces end the word object, the pgxp object and the reply, in that order.
  t.close(",\"word\":{\"lookups\":%llu,\"hit\":%llu,\"untracked\":%llu,\"mismatch\":%llu,\"partial\":%llu,"
          "\"no_z\":%llu}}}",
          ull(s.word_lookups), ull(s.word_hit), ull(s.word_untracked), ull(s.word_mismatch), ull(s.word_partial),
          ull(s.word_no_z));
  t.send();
}

// Starts with its own comma, so it must follow another member of the object. A slot is an array of
// key, count, second, third and last frame, in that order.
bool add_nclip_slots(DebugText &t, const char *name, const GTENclipSlot *slots, int n) {
  if (!t.add(",\"%s\":[", name)) return false;
  for (int i = 0; i < n; ++i)
    if (!t.add("%s[\"0x%08X\",%u,%u,%u,%u]", i ? "," : "", slots[i].key, slots[i].count, slots[i].second,
               slots[i].third, slots[i].last_frame))
      return false;
  return t.add("]");
}

void cmd_nclip_stats(int id, const char *line) {
  GTENclipSlot funcs[kNclipSlots], sites[kNclipSlots];
  // The returned counts say how many slots were filled; they size the reply and bound the
  // printing, so the rest of the uninitialised arrays is not read.
  const int nf = gte_nclip_func_stats(funcs, kNclipSlots), ns = gte_nclip_site_stats(sites, kNclipSlots);
  uint64_t hits = 0, fallbacks = 0, disagreements = 0;
  gte_nclip_precise_stats(&hits, &fallbacks, &disagreements);
  DebugText t(size_t(nf + ns) * kNclipSlotBytes + 256);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  t.add("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"exact\":%d,\"hits\":%llu,\"fallbacks\":%llu,\"disagreements\":%llu",
        id, gpu_ws_precise_nclip_enabled(), gte_nclip_exact_enabled(), ull(hits), ull(fallbacks),
        ull(disagreements));
  add_nclip_slots(t, "funcs", funcs, nf);
  add_nclip_slots(t, "sites", sites, ns);
  t.close("}");
  // The reply shows the state before these act.
  if (json_get_int(line, "reset", 0) != 0) gte_nclip_stats_reset();
  // With exact off, a request with exact 1 therefore still answers "exact":0, and the next request
  // shows 1. Leaving the key out keeps the setting.
  if (const int exact = json_get_int(line, "exact", -1); exact >= 0) gte_nclip_exact_set_enabled(exact != 0);
  t.send();
}

// ---- GTE --------------------------------------------------------------------------------------

void cmd_gte_state(int id, const char *) {
  const CPUState *cpu = debug_server_cpu();
  // The registers are read straight from the CPU state, so without a CPU there is nothing to print
  // and the client gets an error.
  if (!cpu) return debug_reply_error(id, "no cpu");
  DebugText t(2048);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"gte_exec\":%llu,\"gte_ctrl\":[", id, ull(gte_get_exec_count()));
  // Prints the 32 stored control words as they are; the data registers follow in the same form,
  // with array position as register number.
  for (int i = 0; i < 32; ++i) t.add("%s\"0x%08X\"", i ? "," : "", cpu->cop2_ctrl[i]);
  t.add("],\"gte_data\":[");
  for (int i = 0; i < 32; ++i) t.add("%s\"0x%08X\"", i ? "," : "", cpu->cop2_data[i]);
  t.close("]}");
  t.send();
}

// The GTE writes its entries' JSON objects into a buffer of the size each
// dump names; the command embeds them after its head keys.
using GteDump = int (*)(char *, int, ...);

// Runs one of the GTE's dumps into a temporary buffer and wraps the result. The head is either
// empty or starts with a comma, as it is placed right after the ok key. Since the dumps are
// variadic, the three options are passed as plain ints; callers with fewer options pass constants.
void gte_dump_reply(int id, const char *head, const char *list, size_t size, GteDump dump, int a, int b, int c) {
  std::unique_ptr<char[]> entries(new (std::nothrow) char[size]);
  if (!entries) return debug_reply_error(id, "oom");
  // Makes the buffer an empty string beforehand, so a dump that writes nothing gives an empty
  // list.
  entries[0] = '\0';
  dump(entries.get(), int(size), a, b, c);
  // Guarantees a terminator in the last byte before the buffer is read as a string.
  entries[size - 1] = '\0';
  DebugText t(size + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  // The number emitted is counted from the objects in the text, as the dump's return value is not
  // used.
  t.add("{\"id\":%d,\"ok\":true%s,\"emitted\":%u,\"%s\":[", id, head, debug_json_object_count(entries.get()), list);
  t.close("%s]}", entries.get());
  t.send();
}

void cmd_gte_ring_dump(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 64, 1, 4096), newest = json_get_int(line, "newest", 1);
  // The key and a 20-digit total need 30 bytes with the terminator, so 64 is enough.
  char head[64];
  std::snprintf(head, sizeof head, ",\"total\":%llu", ull(gte_rtp_ring_total()));
  // At 720 bytes per entry, the default 64 entries reserve 46336 bytes and the limit of 4096
  // reserves 2949376.
  gte_dump_reply(id, head, "entries", size_t(count) * 720 + 256, gte_rtp_ring_dump_json, count, newest, 0);
}

void cmd_gte_intpl_dump(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 64, 1, 512), newest = json_get_int(line, "newest", 1);
  // Negative offsets become 0, and the value actually used is repeated in the head so a client can
  // page through the ring.
  const int offset = json_get_int(line, "offset", 0) < 0 ? 0 : json_get_int(line, "offset", 0);
  char head[96];
  std::snprintf(head, sizeof head, ",\"total\":%llu,\"offset\":%d", ull(gte_intpl_ring_total()), offset);
  gte_dump_reply(id, head, "entries", size_t(count) * 420 + 256, gte_intpl_ring_dump_json, count, newest, offset);
}

void cmd_gte_frame_stats(int id, const char *line) {
  const int frames = json_get_int_clamped(line, "frames", 120, 1, 512);
  // This dump has no head keys and its list is called frames. The default of 120 frames reserves
  // 120 * 96 + 256 = 11776 bytes.
  gte_dump_reply(id, "", "frames", size_t(frames) * 96 + 256, gte_fstat_dump_json, frames, 0, 0);
}

void cmd_gte_latch_dump(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 64, 1, 256);
  char head[64];
  std::snprintf(head, sizeof head, ",\"latch_total\":%llu", ull(gte_latch_total()));
  // Offers no choice of order: it passes the 1 that cmd_gte_ring_dump uses as its default for
  // newest.
  gte_dump_reply(id, head, "entries", size_t(count) * 720 + 256, gte_latch_dump_json, count, 1, 0);
}

}  // namespace

// The name is what a request is matched by, and the null row ends the table, so additions go above
// it.
const DebugCommandRow kDebugGeometryCommands[] = {
    {"pgxp", cmd_pgxp},
    {"pgxp_shadow", cmd_pgxp_shadow},
    {"pgxp_tri_ring", cmd_pgxp_tri_ring},
    {"pgxp_store_ring", cmd_pgxp_store_ring},
    {"pgxp_miss_ring", cmd_pgxp_miss_ring},
    {"geom_correction", cmd_geom_correction},
    {"nclip_stats", cmd_nclip_stats},
    {"gte_state", cmd_gte_state},
    {"gte_ring_dump", cmd_gte_ring_dump},
    {"gte_intpl_dump", cmd_gte_intpl_dump},
    {"gte_frame_stats", cmd_gte_frame_stats},
    {"gte_latch_dump", cmd_gte_latch_dump},
    {nullptr, nullptr},
};
