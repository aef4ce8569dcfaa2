/*
 * Turns cue text into a CueSheet, one line at a time. Both parse functions feed a CueParser, which
 * tries FILE first and then TRACK, PREGAP, POSTGAP and INDEX, each against the upper-cased line.
 * Meaning builds up across lines: FILE adds a file and drops any open track, TRACK opens a track,
 * and INDEX 01 appends it to the sheet and closes it. The order of lines therefore decides what
 * counts, and a line out of place is passed over.
 */
#include "disc/cue_sheet.h"

#include <fstream>
#include <system_error>

#include "disc/image_file.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// A cursor over one upper-cased line, matching the fixed line forms the way
// a scanf pattern would: a blank in the form matches any run of blanks
// (none included), and a number may be preceded by blanks.
class Scan {
 public:
  explicit Scan(std::string_view s) : s_(s) {}

  void blanks() {
    while (p_ < s_.size() && is_blank(s_[p_])) ++p_;
  }
  // Matches a prefix and asks for no blank after it, so "TRACK01 AUDIO" still reads as TRACK, 1,
  // AUDIO. Blanks skipped before a failed match stay skipped, which is why the line forms mostly
  // start again with a fresh Scan.
  bool word(std::string_view w) {
    blanks();
    if (s_.substr(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }
  bool literal(char c) {
    if (p_ >= s_.size() || s_[p_] != c) return false;
    ++p_;
    return true;
  }
  // A decimal integer with an optional sign. More than nine digits is
  // refused rather than wrapped.
  bool integer(int64_t *out) {
    blanks();
    bool neg = false;
    if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) neg = s_[p_++] == '-';
    size_t digits = 0;
    int64_t v = 0;
    while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
      if (++digits > 9) return false;
      v = v * 10 + (s_[p_++] - '0');
    }
    if (digits == 0) return false;
    *out = neg ? -v : v;
    return true;
  }
  // mm:ss:ff as sectors; refused when a field is negative or the total
  // passes kMaxCueFrames.
  bool time(uint32_t *frames) {
    int64_t m = 0, s = 0, f = 0;
    if (!integer(&m) || !literal(':') || !integer(&s) || !literal(':') || !integer(&f)) return false;
    if (m < 0 || s < 0 || f < 0) return false;
    // integer() stops at nine digits, so the sum stays below about 4.6e12 and cannot overflow 64
    // bits before the limit is tested. 00:02:00 gives 2 * 75 = 150.
    const int64_t total = m * 4500 + s * 75 + f;
    if (total > int64_t(kMaxCueFrames)) return false;
    *frames = static_cast<uint32_t>(total);
    return true;
  }
  // A run of non-blanks, at most max characters (the rest is left unread).
  bool token(std::string *out, size_t max) {
    blanks();
    size_t b = p_;
    while (p_ < s_.size() && !is_blank(s_[p_]) && p_ - b < max) ++p_;
    if (p_ == b) return false;
    out->assign(s_.substr(b, p_ - b));
    return true;
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
};

// The first run of non-blanks at or after from, as a view into s; empty when only blanks remain.
// from must not exceed s.size(), or substr throws.
std::string_view first_word(std::string_view s, size_t from, size_t *at) {
  size_t b = from;
  while (b < s.size() && is_blank(s[b])) ++b;
  size_t e = b;
  while (e < s.size() && !is_blank(s[e])) ++e;
  if (at) *at = b;
  return s.substr(b, e - b);
}

// MODE1/2352 gives 2352; a mode without a slash, or with a size other than the three accepted,
// gives 0. The nine-digit cap keeps n within 32 bits.
uint32_t declared_sector_size(const std::string &mode, bool audio) {
  if (audio) return 2352;
  size_t slash = mode.find('/');
  if (slash == std::string::npos) return 0;
  uint32_t n = 0;
  size_t i = slash + 1, digits = 0;
  while (i < mode.size() && mode[i] >= '0' && mode[i] <= '9' && digits < 9) {
    n = n * 10 + uint32_t(mode[i++] - '0');
    ++digits;
  }
  return (digits > 0 && (n == 2048 || n == 2336 || n == 2352)) ? n : 0;
}

// Uses the error_code form of status, so an unreadable path counts as missing instead of throwing.
// Links are followed: one that leads to a directory is refused too.
bool exists_as_file(const fs::path &p) {
  std::error_code ec;
  fs::file_status st = fs::status(p, ec);
  if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::unknown ||
      st.type() == fs::file_type::none)
    return false;
  return st.type() != fs::file_type::directory;
}

class CueParser {
 public:
  CueParser(CueSheet &sheet, const fs::path &folder) : sheet_(sheet), folder_(folder) {}

  void line(std::string_view raw) {
    // Lines are split at '\n' alone, so a CRLF sheet leaves a '\r' at the end of each.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    upper_.assign(raw);
    // ASCII upper-casing keeps every byte in place, so an index into upper_ is valid in raw as
    // well. file_line relies on this to take the name in its original case.
    for (char &c : upper_) c = ascii_upper(c);
    if (file_line(raw)) return;
    Scan s(upper_);
    int64_t n = 0;
    std::string mode;
    if (s.word("TRACK") && s.integer(&n) && s.token(&mode, 31)) {
      track_ = static_cast<int32_t>(n);
      audio_ = mode.find("AUDIO") != std::string::npos;
      sector_size_ = declared_sector_size(mode, audio_);
      has_index00_ = false;
      // Forgets the completed track, so a POSTGAP after this TRACK line cannot attach to the one
      // before.
      last_ = -1;
      pregap_ = 0;
      index00_ = 0;
      return;
    }
    uint32_t t = 0;
    if (Scan g(upper_); g.word("PREGAP") && g.time(&t)) {
      // Counts only between TRACK and INDEX 01, while the track is open.
      if (track_ > 0) pregap_ = t;
      return;
    }
    if (Scan g(upper_); g.word("POSTGAP") && g.time(&t)) {
      if (last_ >= 0 && !sheet_.tracks.empty() && sheet_.tracks.back().number == last_)
        sheet_.tracks.back().postgap = t;
      return;
    }
    if (Scan g(upper_); g.word("INDEX") && g.integer(&n) && g.time(&t) && track_ > 0 && !sheet_.files.empty()) {
      if (n == 0) {
        // Only remembered here; INDEX 01 copies it into the finished track.
        has_index00_ = true;
        index00_ = t;
      } else if (n == 1) {
        CueTrack tr;
        tr.number = track_;
        tr.audio = audio_;
        tr.file_index = sheet_.files.size() - 1;
        tr.index01 = t;
        tr.index00 = index00_;
        tr.has_index00 = has_index00_;
        tr.pregap = pregap_;
        tr.sector_size = sector_size_;
        sheet_.tracks.push_back(tr);
        last_ = track_;
        // Closes the track, so a second INDEX 01 or a later INDEX 02 adds nothing.
        track_ = -1;
      }
    }
    // REM, TITLE, PERFORMER, CATALOG, FLAGS, ISRC, CDTEXTFILE and unknown
    // words change nothing.
  }

 private:
  // Only a line whose first word is FILE names a track file: TITLE "MY FILE"
  // or CDTEXTFILE "x.cdt" are not FILE lines.
  bool file_line(std::string_view raw) {
    size_t at = 0;
    while (at < upper_.size() && is_blank(upper_[at])) ++at;
    if (upper_.compare(at, 4, "FILE") != 0) return false;
    const size_t k = at + 4;
    // FILE"a.bin" is accepted without a blank, while a longer word such as FILENAME is not a FILE
    // line.
    if (k < upper_.size() && !is_blank(upper_[k]) && upper_[k] != '"') return false;
    std::string name;
    size_t rest = k;
    size_t q = raw.find('"', k);
    if (q != std::string_view::npos) {
      size_t e = raw.find('"', q + 1);
      // An unclosed quote or an empty name uses up the line but adds no file, and the previous
      // file and open track stay current.
      if (e == std::string_view::npos || e == q + 1) return true;
      name.assign(raw.substr(q + 1, e - q - 1));
      rest = e + 1;
    } else {
      size_t w = 0;
      std::string_view word = first_word(raw, k, &w);
      if (word.empty()) return true;
      name.assign(word);
      size_t found = raw.find(word, k);
      rest = (found == std::string_view::npos ? k : found) + word.size();
    }
    std::string_view type = first_word(raw, rest, nullptr);
    CueFileRef ref;
    ref.name = name;
    ref.path = resolve_cue_relative_file(folder_, name);
    ref.binary = equal_ci(type, "BINARY");
    ref.exists = exists_as_file(ref.path);
    sheet_.files.push_back(std::move(ref));
    // A track takes the newest file when its INDEX 01 arrives, so one left open under the previous
    // FILE must not be completed against this one.
    track_ = -1;
    last_ = -1;
    pregap_ = 0;
    index00_ = 0;
    has_index00_ = false;
    return true;
  }

  CueSheet &sheet_;
  fs::path folder_;
  std::string upper_;
  int32_t track_ = -1;  // the open TRACK, -1 none
  int32_t last_ = -1;   // the last completed track, -1 none
  uint32_t pregap_ = 0;
  uint32_t index00_ = 0;
  bool has_index00_ = false;
  bool audio_ = false;
  uint32_t sector_size_ = 0;
};

}  // namespace

bool CueSheet::usable() const {
  if (!ok || files.empty()) return false;
  for (const auto &f : files)
    if (!f.binary || !f.exists) return false;
  return true;
}

bool CueSheet::has_non_binary_file() const {
  for (const auto &f : files)
    if (!f.binary) return true;
  return false;
}

size_t CueSheet::data_file_index() const {
  // A result of 0 can mean the first file or no data track at all; the index check keeps the
  // result within files for hand-built sheets too.
  for (const auto &t : tracks)
    if (!t.audio && t.file_index < files.size()) return t.file_index;
  return 0;
}

CueSheet parse_cue_text(std::string_view text, const fs::path &folder) {
  CueSheet sheet;
  sheet.ok = true;
  CueParser parser(sheet, folder);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    parser.line(text.substr(0, nl));
    // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and loop
    // forever. A last line without a newline has been parsed by now.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return sheet;
}

CueSheet parse_cue_sheet(const fs::path &path) {
  CueSheet sheet;
  try {
    std::ifstream in;
    if (!PS1::open_image_file(path, in, std::ios::in)) return sheet;
    sheet.ok = true;
    // The parser fills sheet through a reference, so lines read before an exception are already in
    // the result.
    CueParser parser(sheet, path.parent_path());
    std::string line;
    while (std::getline(in, line)) parser.line(line);
  } catch (...) {
    // Out of memory on an absurd line: what was read so far stands.
  }
  return sheet;
}

fs::path resolve_cue_relative_file(const fs::path &folder, const std::string &name_in) {
  std::string name = name_in;
  for (char &c : name)
    if (c == '\\') c = '/';
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  const fs::path as_path(name);
  fs::path candidate;
  // After the backslashes became slashes, a network path reads //host/...
  if (name.size() >= 3 && sep(name[0]) && sep(name[1]) && !sep(name[2]))
    candidate = as_path;
  else if (as_path.has_root_name() && as_path.has_root_directory())
    candidate = as_path;
  else
    candidate = folder / as_path;

  std::error_code ec;
  fs::file_status st = fs::status(candidate, ec);
  // An exact match returns here, before the folder is searched.
  if (st.type() != fs::file_type::not_found && st.type() != fs::file_type::unknown &&
      st.type() != fs::file_type::none)
    return candidate;

  const fs::path parent = candidate.parent_path();
  const std::string want = candidate.filename().string();
  // A bare file name has an empty parent, which is listed as "." instead.
  if (!fs::is_directory(parent.empty() ? fs::path(".") : parent, ec) || ec) return candidate;
  // A listing error ends the search and the unresolved candidate is returned. Directory order is
  // unspecified, so among several names differing only in case whichever comes first wins.
  for (fs::directory_iterator it(parent.empty() ? fs::path(".") : parent, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string got = it->path().filename().string();
    if (equal_ci(got, want)) return parent / it->path().filename();
  }
  return candidate;
}

// Only the last extension counts: game.cue.bak has .bak, and a file named just .cue has none.
bool path_has_extension_ci(const fs::path &path, const char *ext) {
  return equal_ci(path.extension().string(), ext);
}

}  // namespace QuorvalenV4
