// dyncode/formats/shard_manifest.cpp — shard names and the ".ranges" manifest.
#include "dyncode/formats/shard_manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kLineKeep = 159;      // bytes of a line kept; one more makes the file bad
constexpr size_t kLineContentMax = 128; // characters before the first CR
constexpr int kFirstTable = 1024;
constexpr uint32_t kRamSpace = 0x800000u;
constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr char kProvenance[] = "# quorvalen overlay provenance ";  // 31 characters
constexpr size_t kProvenanceLine = 40;

bool blank(char c) { return c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool seg_ok(uint32_t top) { return top == 0u || top == 0x80000000u || top == 0xA0000000u; }

// One line's fields: 1..max_digits hex digits each, blanks between, only
// blanks after the last.
bool fields(const char *p, const char *end, int n, int max_digits, uint64_t *out) {
  for (int i = 0; i < n; ++i) {
    while (p < end && blank(*p)) ++p;
    uint64_t v = 0;
    int digits = 0;
    for (int h; p < end && (h = hexval(*p)) >= 0; ++p) {
      if (++digits > max_digits) return false;
      v = (v << 4) | static_cast<uint64_t>(h);
    }
    if (digits == 0) return false;
    if (p < end && !blank(*p)) return false;
    out[i] = v;
  }
  while (p < end && blank(*p)) ++p;
  return p == end;
}

struct Parse {
  ShardManifestEntry *entries = nullptr;
  int count = 0, cap = 0;
  uint32_t segment = 0x80000000u;
  bool seen_s = false, has_pair = false;
  uint64_t pair = 0;
  int provenance = 0;
  bool provenance_seen = false;

  ~Parse() { std::free(entries); }
  bool grow() {
    if (count < cap) return true;
    const int want = cap ? cap * 2 : kFirstTable;
    void *p = std::realloc(entries, sizeof(ShardManifestEntry) * static_cast<size_t>(want));
    if (!p) return false;
    entries = static_cast<ShardManifestEntry *>(p);
    cap = want;
    return true;
  }

  // One line of content (no LF); false makes the file bad.
  bool line(const char *b, size_t n) {
    if (n == 0) return true;
    size_t content = 0;
    while (content < n && b[content] != '\r') ++content;
    for (size_t i = 0; i < n; ++i)
      if (b[i] == '\0' || static_cast<unsigned char>(b[i]) >= 0x80) return false;
    if (content > kLineContentMax) return false;
    // The provenance line, without a trailing CR.
    size_t trimmed = n;
    if (trimmed && b[trimmed - 1] == '\r') --trimmed;
    if (trimmed > 30 && std::strncmp(b, kProvenance, sizeof kProvenance - 1) == 0) {
      int kind = -1;
      if (!provenance_seen && trimmed == kProvenanceLine) {
        if (std::strncmp(b + trimmed - 9, "hosted-v1", 9) == 0) kind = 1;
        else if (std::strncmp(b + trimmed - 9, "orphan-v1", 9) == 0) kind = 2;
      }
      provenance = kind;
      provenance_seen = true;
      return true;
    }
    const char *p = b, *end = b + n;
    while (p < end && blank(*p)) ++p;
    if (p == end) return true;
    const char tag = *p;
    if ((tag != 'F' && tag != 'P' && tag != 'R' && tag != 'S') || (p + 1 < end && !blank(p[1]))) return true;
    ++p;
    uint64_t v[2] = {0, 0};
    switch (tag) {
      case 'S': {
        if (!fields(p, end, 1, 8, v)) return false;
        const uint32_t s = static_cast<uint32_t>(v[0]);
        if (seen_s || count > 0 || (s & 0x1FFFFFFFu) != 0 || !seg_ok(s)) return false;
        seen_s = true;
        segment = s;
        return true;
      }
      case 'P':
        if (!fields(p, end, 1, 16, v) || has_pair) return false;
        has_pair = true;
        pair = v[0];
        return true;
      case 'F': {
        if (!fields(p, end, 2, 8, v)) return false;
        const uint32_t entry = static_cast<uint32_t>(v[0]);
        if ((entry & 0xE0000000u) != segment) return false;
        if (!grow()) return false;
        ShardManifestEntry &e = entries[count++];
        std::memset(&e, 0, sizeof e);
        e.entry = entry;
        e.crc = static_cast<uint32_t>(v[1]);
        e.valid = 1;
        return true;
      }
      default: {  // 'R'
        if (!fields(p, end, 2, 8, v)) return false;
        if (count == 0) return true;
        ShardManifestEntry &e = entries[count - 1];
        if (v[1] == 0 || e.nranges >= SHARD_MAX_RANGES) return false;
        e.start[e.nranges] = static_cast<uint32_t>(v[0]);
        e.length[e.nranges] = static_cast<uint32_t>(v[1]);
        ++e.nranges;
        return true;
      }
    }
  }

  bool run(const char *text, size_t size) {
    char buf[kLineKeep];
    size_t n = 0;
    for (size_t i = 0; i < size; ++i) {
      const char c = text[i];
      if (c == '\n') {
        if (!line(buf, n)) return false;
        n = 0;
        continue;
      }
      if (n == kLineKeep) return false;
      buf[n++] = c;
    }
    return line(buf, n);
  }

  bool accepted() const {
    if (count == 0 || !man_structurally_valid(&entries[count - 1])) return false;
    for (int i = 0; i < count; ++i) {
      const ShardManifestEntry &e = entries[i];
      if (e.nranges < 1) return false;
      bool inside = false;
      const uint32_t ep = e.entry & kPhys;
      for (int r = 0; r < e.nranges; ++r) {
        const uint32_t s = e.start[r] & kPhys;
        if (s >= kRamSpace || e.length[r] > kRamSpace - s) return false;
        if (ep >= s && ep - s < e.length[r]) inside = true;
      }
      if (!inside) return false;
    }
    return true;
  }
};

int hex_field(const char *s, uint32_t *out) {
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    const int h = hexval(s[i]);
    if (h < 0) return 0;
    v = (v << 4) | static_cast<uint32_t>(h);
  }
  *out = v;
  return 1;
}

constexpr size_t kSuffix = sizeof SHARD_LIBRARY_SUFFIX - 1;
constexpr size_t kShortName = 17 + kSuffix, kLongName = 26 + kSuffix;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Branch and jump classes of the delay-slot rule.
bool cop_branch(uint32_t w) {
  const uint32_t op = w >> 26;
  return op >= 16 && op <= 19 && ((w >> 21) & 31) == 8;
}
bool likely_op(uint32_t w) {
  const uint32_t op = w >> 26;
  return op >= 20 && op <= 23;
}
// 1 branch, 0 plain, -1 makes the stretch unprovable.
int branch_class(uint32_t w) {
  if (w >= 0x60000000u) return 0;
  const uint32_t op = w >> 26;
  if (op == 0) return ((w & 0x3F) == 8 || (w & 0x3F) == 9) ? 1 : 0;
  if (op == 1) {
    const uint32_t rt = (w >> 16) & 31;
    return (rt == 0 || rt == 1 || rt == 16 || rt == 17) ? 1 : -1;
  }
  if (op >= 2 && op <= 7) return 1;
  if (cop_branch(w) || likely_op(w)) return -1;
  return 0;
}
bool slot_is_branch(uint32_t w) {
  const uint32_t op = w >> 26;
  if (op == 0) return (w & 0x3F) == 8 || (w & 0x3F) == 9;
  return (op >= 1 && op <= 7) || cop_branch(w) || likely_op(w);
}

}  // namespace

bool qv::dyncode::shard_manifest_read_file(const char *path, std::string *text) {
  text->clear();
  if (!path) return false;
  // Not blocking: a FIFO in the cache must not hold the reader up.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  FILE *f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return false;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  return !bad;
}

extern "C" {

ShardManifestEntry *parse_manifest_text(const char *text, size_t size, int *count, uint64_t *pair_id,
                                        int *has_pair, int *provenance, uint32_t *segment) {
  if (count) *count = 0;
  if (pair_id) *pair_id = 0;
  if (has_pair) *has_pair = 0;
  if (provenance) *provenance = 0;
  if (segment) *segment = 0x80000000u;
  if (!text && size) return nullptr;
  Parse p;
  if (!p.run(text, size) || !p.accepted()) return nullptr;
  if (count) *count = p.count;
  if (pair_id) *pair_id = p.pair;
  if (has_pair) *has_pair = p.has_pair ? 1 : 0;
  if (provenance) *provenance = p.provenance;
  if (segment) *segment = p.segment;
  ShardManifestEntry *out = p.entries;
  p.entries = nullptr;
  return out;
}

ShardManifestEntry *parse_manifest(const char *path, int *count, uint64_t *pair_id, int *has_pair, int *provenance,
                                   uint32_t *segment) {
  if (count) *count = 0;
  if (segment) *segment = 0x80000000u;
  std::string text;
  if (!qv::dyncode::shard_manifest_read_file(path, &text)) return nullptr;
  return parse_manifest_text(text.data(), text.size(), count, pair_id, has_pair, provenance, segment);
}

int shard_manifest_library_sha256(const char *text, size_t size, uint8_t digest[32]) {
  if (!text && size) return -1;
  int found = 0;
  uint8_t got[32] = {};
  size_t begin = 0;
  while (begin < size) {
    size_t end = begin;
    while (end < size && text[end] != '\n') ++end;
    const char *p = text + begin, *stop = text + end;
    begin = end + 1;
    while (p < stop && blank(*p)) ++p;
    if (p == stop || *p != 'H' || (p + 1 < stop && !blank(p[1]))) continue;
    ++p;
    while (p < stop && blank(*p)) ++p;
    int digits = 0;
    for (int h; p < stop && digits < 64 && (h = hexval(*p)) >= 0; ++p, ++digits)
      got[digits / 2] = static_cast<uint8_t>(got[digits / 2] << 4 | h);
    while (p < stop && blank(*p)) ++p;
    if (digits != 64 || p != stop || found) return -1;
    found = 1;
  }
  if (found && digest) std::memcpy(digest, got, sizeof got);
  return found;
}

int man_structurally_valid(const ShardManifestEntry *e) {
  if (!e || !e->valid || e->nranges < 1 || e->nranges > SHARD_MAX_RANGES) return 0;
  if (!seg_ok(e->entry & 0xE0000000u) || (e->entry & kPhys) >= kRamSpace || (e->entry & 3)) return 0;
  const uint32_t ep = e->entry & kPhys;
  bool covered = false;
  for (int i = 0; i < e->nranges; ++i) {
    const uint32_t s = e->start[i], l = e->length[i];
    if (s < 0x80000000u || s > 0x807FFFFFu || (s & 3) || (l & 3) || l < 4) return 0;
    const uint32_t ps = s & kPhys;
    if (l > kRamSpace - ps) return 0;
    for (int j = 0; j < i; ++j) {
      const uint32_t qs = e->start[j] & kPhys, ql = e->length[j];
      if (ps < qs + ql && qs < ps + l) return 0;
    }
    if (ep >= ps && ep + 4 <= ps + l) covered = true;
  }
  return covered ? 1 : 0;
}

int psx_overlay_cache_name_parse(const char *name, uint32_t *region, uint32_t *crc) {
  if (!name) return 0;
  const size_t n = std::strlen(name);
  if (n != kShortName && n != kLongName) return 0;
  if (std::strcmp(name + n - kSuffix, SHARD_LIBRARY_SUFFIX) != 0 || name[8] != '_') return 0;
  uint32_t r, c, third;
  if (!hex_field(name, &r) || !hex_field(name + 9, &c)) return 0;
  if (n == kLongName && (name[17] != '_' || !hex_field(name + 18, &third))) return 0;
  if (region) *region = r;
  if (crc) *crc = c;
  return 1;
}

int shard_name_shape_ok(const char *name) {
  if (!name) return 0;
  const size_t n = std::strlen(name);
  if (n == kShortName) return name[8] == '_';
  if (n == kLongName) return name[8] == '_' && name[17] == '_';
  return 0;
}

uint32_t cache_seg_from_path(const char *path) {
  if (!path) return 0x80000000u;
  const char *last = nullptr, *prev = nullptr;
  for (const char *p = path; *p; ++p)
    if (is_sep(*p)) {
      prev = last;
      last = p;
    }
  if (!last || last == path) return 0x80000000u;
  const char *begin = prev ? prev + 1 : path;
  if (last - begin != 9) return 0x80000000u;
  auto eq = [&](const char *want) {
    for (int i = 0; i < 9; ++i)
      if (std::tolower(static_cast<unsigned char>(begin[i])) != want[i]) return false;
    return true;
  };
  if (eq("seg-kuseg")) return 0x00000000u;
  if (eq("seg-kseg1")) return 0xA0000000u;
  return 0x80000000u;
}

int cache_path_equal(const char *a, const char *b) {
  if (!a || !b) return 0;
  for (; *a && *b; ++a, ++b) {
    if (is_sep(*a) && is_sep(*b)) continue;
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return 0;
  }
  return *a == 0 && *b == 0;
}

int path_component_eq(const char *path, const char *name) {
  if (!path || !name) return 0;
  const size_t n = std::strlen(name);
  const char *p = path;
  while (*p) {
    while (is_sep(*p)) ++p;
    const char *s = p;
    while (*p && !is_sep(*p)) ++p;
    if (static_cast<size_t>(p - s) == n) {
      size_t i = 0;
      while (i < n && std::tolower(static_cast<unsigned char>(s[i])) == std::tolower(static_cast<unsigned char>(name[i])))
        ++i;
      if (i == n) return 1;
    }
  }
  return 0;
}

int ranges_delay_slots_hashed(const uint32_t *starts, const uint32_t *lengths, int count, uint32_t ram_size,
                              ShardWordReader word_at, void *context) {
  if (count < 1 || count > SHARD_MAX_RANGES || !ram_size || !word_at || !starts || !lengths) return 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t s = starts[i] & kPhys, l = lengths[i];
    if (l < 4 || (s & 3) || (l & 3) || s >= kRamSpace || s >= ram_size || l > ram_size - s) return 0;
  }
  auto inside = [&](uint32_t a) {
    for (int i = 0; i < count; ++i) {
      const uint32_t s = starts[i] & kPhys;
      if (a >= s && a + 4 <= s + lengths[i]) return true;
    }
    return false;
  };
  for (int i = 0; i < count; ++i) {
    const uint32_t s = starts[i] & kPhys;
    for (uint32_t a = s; a < s + lengths[i]; a += 4) {
      const int cls = branch_class(word_at(context, a));
      if (cls < 0) return 0;
      if (cls == 0) continue;
      const uint32_t slot = a + 4;
      if (slot > 0x7FFFFCu || !inside(slot)) return 0;
      if (slot_is_branch(word_at(context, slot))) return 0;
    }
  }
  return 1;
}

}  // extern "C"
