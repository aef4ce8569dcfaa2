// launcher/model/model_content.cpp — content identification and verdicts,
// and the disc set.
//
// Index: text helpers; reading and hashing; known dumps and the verdict;
// disc identity; launcher_model_set_rom; disc sets.
#include "launcher/model/model_content.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "launcher/files/launcher_hash.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_internal.h"
#include "platform/fs.h"

namespace {

using namespace qv::launcher::model;

// Turns a picked path into a verdict, a disc identity and a disc slot, passing results between
// steps as fields of LauncherModel. launcher_model_set_rom clears the old results, then runs
// examine_file, follow_content_with_disc and, for a disc profile, identify_disc. Cartridge bytes
// go on to hash_content, which fills the digests and match flags, and then to judge, which reads
// both. The clearing has to come first, because the SHA match flags are only ever raised
// afterwards and set_unusable keeps a verdict that is already there. The disc set functions share
// selected_disc and disc_paths and come back through launcher_model_set_rom when the selected slot
// changes.
constexpr char kFallbackSerial[] = "TWRX-51806";
constexpr int kCopierHeader = 512;
constexpr int kInesHeader = 16;

// A null on either side is no match, so two missing texts do not count as equal.
bool same_text_ci(const char *a, const char *b) { return a && b && strcasecmp(a, b) == 0; }

// ---- Reading and hashing ------------------------------------------------------------------------

struct Digests {
  uint32_t crc = 0;
  uint8_t sha256[32] = {};
  uint8_t sha1[20] = {};
};

// Each snprintf writes two digits and a terminator that the next pair overwrites, so out needs 2 *
// count + 1 bytes: 65 for a SHA-256.
void hex(const uint8_t *bytes, int count, char *out) {
  for (int i = 0; i < count; ++i) std::snprintf(out + 2 * i, 3, "%02x", bytes[i]);
}

// Bytes of a copier or iNES header that are not part of the content.
size_t header_skip(const uint8_t *data, size_t size) {
  // A copier header shows only in the size. For example, 524,800 bytes leave 512 over a multiple
  // of 1024, so 512 are skipped and 524,288 are hashed.
  const bool copier = size % 1024 == kCopierHeader;
  const bool ines = (size > kInesHeader || copier) && size >= 4 && std::memcmp(data, "NES\x1A", 4) == 0;
  // The iNES signature wins over the size test, so a file that passes both loses 16 bytes and not
  // 512.
  if (ines) return kInesHeader;
  return copier ? kCopierHeader : 0;
}

// ---- Known dumps and the verdict ------------------------------------------------------------------

bool row_matches(const VelderLauncherCKnownDump &row, const LauncherModel *m) {
  const char *texts[3] = {row.sha256, row.sha1, row.crc32};
  const char *ours[3] = {m->content_sha256_hex, m->content_sha1_hex, m->content_crc32_hex};
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    if (empty(texts[i])) continue;
    any = true;
    if (!same_text_ci(texts[i], ours[i])) return false;
  }
  return any;
}

// The first matching row wins, except that an accepted row replaces an earlier one that is not
// accepted. If rows 2 and 5 match and only row 5 is accepted, the result is 5. Returns -1 when
// none match.
int find_known_dump(const LauncherModel *m) {
  int winner = -1;
  for (int i = 0; m->host.known_dumps && i < m->host.known_dump_count; ++i) {
    if (!row_matches(m->host.known_dumps[i], m)) continue;
    if (winner < 0 || (m->host.known_dumps[i].accepted && !m->host.known_dumps[winner].accepted)) winner = i;
  }
  return winner;
}

const char *title_in_sentences(const LauncherModel *m) { return empty(m->host.title) ? "This game" : m->host.title; }

// Needs the digests and match flags of hash_content and an empty content_verdict_text. The
// branches run from best news to worst: verified, another known dump, an archive, nothing to
// compare with, unrecognised. The first and the fourth leave the sentence empty.
void judge(LauncherModel *m, const uint8_t *data, size_t size) {
  const VelderLauncherCGameInfo &h = m->host;
  const bool stated = states_expectation(m);
  // Starts from whether the host states an expectation at all, then each kind of digest the host
  // gives must match too. A CRC32 that matches beside a SHA-256 that does not is not met.
  bool met = stated;
  if (h.has_expected_crc32) met &= m->crc32_matches;
  if (h.expected_sha256 && h.expected_sha256_count) met &= m->sha256_matches;
  if (h.expected_sha1 && h.expected_sha1_count) met &= m->sha1_matches;
  const bool some_accepted = accepts_some_dump(m);
  m->matched_dump = find_known_dump(m);
  const VelderLauncherCKnownDump *dump = m->matched_dump >= 0 ? &h.known_dumps[m->matched_dump] : nullptr;
  if (dump) copy_text(m->matched_dump_name, dump->name);
  char requirement[640];
  lm_rom_requirement(m, requirement);
  char *text = m->content_verdict_text;
  const size_t cap = sizeof m->content_verdict_text;
  // An accepted known dump verifies the content even when the host's own expected digests do not
  // match it.
  if (met || (dump && dump->accepted)) {
    m->content_verdict = kLauncherVerdictVerified;
    return;
  }
  if (dump) {
    if (!stated && !some_accepted) {
      m->content_verdict = kLauncherVerdictNothingToCompare;
      return;
    }
    m->content_verdict = kLauncherVerdictOtherDump;
    std::snprintf(text, cap, "This is %s. %s needs %s.", empty(dump->name) ? "a different ROM" : dump->name,
                  title_in_sentences(m), requirement);
    if (!empty(dump->note)) lm_appendf(text, cap, " %s", dump->note);
  } else if (const char *kind = lm_archive_kind(data, size)) {
    m->content_verdict = kLauncherVerdictArchive;
    std::snprintf(text, cap, "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.",
                  kind, h.content_noun, h.content_noun);
    return;
  } else if (!stated && !some_accepted) {
    m->content_verdict = kLauncherVerdictNothingToCompare;
    return;
  } else {
    m->content_verdict = kLauncherVerdictUnrecognised;
    char described[256] = "";
    // The host's describer gets the bytes after the header, the same range that was hashed. Its
    // text is cut at the last byte of the buffer before use, and an empty text counts as no
    // description.
    const size_t skip = header_skip(data, size);
    const bool has_description = h.describe_dump &&
                                 h.describe_dump(h.identify_user_data, data + skip, size - skip, described,
                                                 sizeof described) &&
                                 (described[sizeof described - 1] = '\0', described[0]);
    if (has_description)
      std::snprintf(text, cap, "This file matches no known dump. %s %s needs %s.", described, title_in_sentences(m),
                    requirement);
    else
      std::snprintf(text, cap,
                    "This file matches no known dump: it may be another revision or region, a hack, a translation "
                    "or a bad dump. %s needs %s.",
                    title_in_sentences(m), requirement);
  }
  // Only the other-dump and unrecognised sentences get this far; the remaining verdicts have
  // returned, so the footnote never stands alone.
  if (!empty(h.verdict_footnote)) lm_appendf(text, cap, " %s", h.verdict_footnote);
}

// Digests cover the body without its header, so a headered and a bare copy of one dump give the
// same values. launcher_model_set_rom must have zeroed the SHA match flags, since the loops below
// only set them to 1.
void hash_content(LauncherModel *m, const uint8_t *data, size_t size) {
  const size_t skip = header_skip(data, size);
  const uint8_t *body = data + skip;
  const size_t length = size - skip;
  Digests d;
  d.crc = velderui_crc32_compute(body, length);
  velderui_sha256_compute(body, length, d.sha256);
  velderui_sha1_compute(body, length, d.sha1);
  hex(d.sha256, 32, m->content_sha256_hex);
  velderui_sha1_hex(d.sha1, m->content_sha1_hex);
  // The CRC32 text is upper case while the SHA-256 text is lower case; row_matches ignores case,
  // so a host table may use either.
  std::snprintf(m->content_crc32_hex, sizeof m->content_crc32_hex, "%08X", d.crc);
  const VelderLauncherCGameInfo &h = m->host;
  m->crc32_matches = h.has_expected_crc32 && d.crc == h.expected_crc32;
  for (uint64_t i = 0; h.expected_sha256 && i < h.expected_sha256_count; ++i)
    if (std::memcmp(h.expected_sha256[i], d.sha256, 32) == 0) m->sha256_matches = 1;
  for (uint64_t i = 0; h.expected_sha1 && i < h.expected_sha1_count; ++i)
    if (!empty(h.expected_sha1[i]) && same_text_ci(h.expected_sha1[i], m->content_sha1_hex)) m->sha1_matches = 1;
  // judge gets the whole file and not the body, because the archive signatures sit at the file's
  // first byte.
  judge(m, data, size);
}

// Writes only while there is no verdict, so the first reason found is the one shown.
void set_unusable(LauncherModel *m, const char *sentence) {
  if (m->content_verdict != kLauncherVerdictNone) return;
  m->content_verdict = kLauncherVerdictUnusable;
  copy_text(m->content_verdict_text, sentence);
}

// Measures the file and, for a cartridge profile, reads and identifies it.
void examine_file(LauncherModel *m) {
  const bool disc = disc_profile(m);
  FILE *f = qv::platform::open_regular_file(m->content_path);
  if (!f) {
    if (!disc) set_unusable(m, "This file could not be opened. It may have been moved or deleted.");
    return;
  }
  long long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = ftello(f);
  if (size <= 0) {
    std::fclose(f);
    if (!disc) set_unusable(m, "This file is empty.");
    return;
  }
  // A shift by 17 divides by 131,072, the bytes in one Mbit, and drops the rest: 4,194,304 bytes
  // read "4.00 MB (32 Mbit)", and a 512-byte header on top still gives 32.
  std::snprintf(m->content_size_text, sizeof m->content_size_text, "%.2f MB (%ld Mbit)",
                static_cast<double>(size) / (1 << 20), static_cast<long>(size >> 17));
  if (disc) {
    std::fclose(f);
    return;
  }
  // Content is read whole; a file past the largest signed 32-bit size is
  // not a cartridge and is not read.
  std::unique_ptr<uint8_t[]> data;
  // Allocation does not throw. A file too large or memory refused leaves data null, and both end
  // in the "could not be read" sentence below.
  if (size <= std::numeric_limits<int32_t>::max()) data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  const bool read = data && std::fseek(f, 0, SEEK_SET) == 0 &&
                    std::fread(data.get(), 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  std::fclose(f);
  if (!read) {
    set_unusable(m, "This file could not be read.");
    return;
  }
  hash_content(m, data.get(), static_cast<size_t>(size));
}

// ---- Disc identity ------------------------------------------------------------------------------------

void identify_disc(LauncherModel *m) {
  LauncherDiscIdentity &id = m->disc_identity;
  std::memset(&id, 0, sizeof id);
  // A FIFO or a device is no disc image, and the host's check would wait
  // on it: it stays unrecognised.
  if (m->content_selected && names_special_file(m->content_path)) return;
  if (m->host.disc_verify && m->content_selected) {
    // The host writes its record into a zeroed area of kLauncherDiscVerifyArea bytes, aligned for
    // the record type, so fields it leaves alone read as zero.
    alignas(VelderLauncherCDiscVerify) unsigned char area[kLauncherDiscVerifyArea] = {};
    auto *rec = reinterpret_cast<VelderLauncherCDiscVerify *>(area);
    if (m->host.disc_verify(m->content_path, rec)) {
      // The precision limits how much is read as well as written, so a host field filled to the
      // end without a terminator is not overrun.
      std::snprintf(id.serial, sizeof id.serial, "%.*s", 15, rec->serial);
      std::snprintf(id.region, sizeof id.region, "%.*s", 7, rec->region);
      id.serial_ok = rec->serial_ok ? 1 : 0;
      id.status = rec->status;
      id.track_count = rec->track_count;
      id.netplay_match = rec->netplay_match;
      std::snprintf(id.fingerprint, sizeof id.fingerprint, "%.*s", 64, rec->fingerprint);
      std::snprintf(id.note, sizeof id.note, "%.*s", 159, rec->note);
      return;
    }
  }
  if (m->profile && m->profile->identify_content && m->profile->identify_content(m, &id)) return;
  // Cleared again because a profile that gave up may have filled part of the record. The default
  // record below leaves netplay_match and fingerprint zero, so launcher_model_netplay_disc_ok
  // returns 0 for it.
  std::memset(&id, 0, sizeof id);
  if (!m->content_selected) return;
  copy_text(id.serial, kFallbackSerial);
  copy_text(id.region, empty(m->host.region_label) ? "NTSC-U" : m->host.region_label);
  id.serial_ok = 1;
  id.status = 1;
}

// ---- The disc set after a content change -----------------------------------------------------------

void follow_content_with_disc(LauncherModel *m) {
  if (m->disc_count <= 0) {
    m->selected_disc = -1;
    return;
  }
  if (m->selected_disc < 0 || m->selected_disc >= m->disc_count) m->selected_disc = 0;
  bool matched = false;
  if (m->content_selected && m->disc_roster) {
    char content_stem[128];
    lm_path_stem(m->content_path, content_stem);
    for (int i = 0; i < m->disc_count && !matched; ++i) {
      const char *path = launcher_model_disc_path(m, i);
      if (empty(path)) continue;
      char stem[128];
      lm_path_stem(path, stem);
      // A slot also matches on its stem, so "Game (Disc 2).cue" and "game (disc 2).bin" are the
      // same disc even in different folders. Empty stems are ruled out, or two names such as
      // ".cue" and ".bin" would match.
      if (std::strcmp(path, m->content_path) == 0 || (stem[0] && content_stem[0] && std::strcmp(stem, content_stem) == 0)) {
        m->selected_disc = i;
        matched = true;
      }
    }
  }
  // Content that fits no slot replaces the path of the selected one. Without a roster no search is
  // made, so this happens for each selected file.
  if (!matched && m->content_selected) copy_text(m->disc_paths[m->selected_disc], m->content_path);
  m->settings.disc_number = m->disc_roster ? launcher_model_disc_number(m, m->selected_disc) : 0;
}

// The template path with every "<word><separator><from>" not followed by a
// digit renumbered to `to`, keeping the template's spelling of the word.
bool renumber(const char *path, const char *word, const char *separator, int from, int to, char *out, size_t cap) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", from);
  const size_t word_len = std::strlen(word), sep_len = std::strlen(separator), num_len = std::strlen(number);
  if (word_len + sep_len + num_len > 23) return false;
  std::string result;
  bool replaced = false;
  for (size_t i = 0; path[i];) {
    const char *at = path + i;
    // The order of the tests keeps the reads inside the string: each offset is reached only after
    // the text before it has matched, so the terminator is never passed.
    if (strncasecmp(at, word, word_len) == 0 && std::strncmp(at + word_len, separator, sep_len) == 0 &&
        std::strncmp(at + word_len + sep_len, number, num_len) == 0 &&
        !std::isdigit(static_cast<unsigned char>(at[word_len + sep_len + num_len]))) {
      result.append(at, word_len + sep_len);
      result += std::to_string(to);
      i += word_len + sep_len + num_len;
      replaced = true;
    } else {
      result += path[i++];
    }
  }
  if (!replaced || result.size() > static_cast<size_t>(kLauncherPathSize - 1) || result.size() >= cap) return false;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

}  // namespace

extern "C" {

// A buffer with no room for one more character is left alone, and longer text is cut to fit, so
// calls can be chained without checking lengths. The buffer must hold a string already.
void lm_appendf(char *buffer, size_t size, const char *format, ...) {
  if (!buffer || !size) return;
  const size_t used = strnlen(buffer, size);
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer + used, size - used, format, args);
  va_end(args);
}

void lm_path_stem(const char *path, char out[128]) {
  out[0] = '\0';
  const char *name = file_name_part(path);
  // Only the last dot ends the stem: "Game.v1.cue" gives "game.v1". A name that starts with its
  // only dot gives an empty stem.
  const char *dot = std::strrchr(name, '.');
  const size_t length = std::min<size_t>(dot ? static_cast<size_t>(dot - name) : std::strlen(name), 127);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  out[length] = '\0';
}

const char *lm_archive_kind(const unsigned char *d, size_t size) {
  if (size >= 4 && d[0] == 'P' && d[1] == 'K' &&
      ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6) || (d[2] == 7 && d[3] == 8)))
    return "ZIP";
  if (size >= 6 && std::memcmp(d, "7z\xBC\xAF\x27\x1C", 6) == 0) return "7-Zip";
  if (size >= 6 && std::memcmp(d, "Rar!\x1A\x07", 6) == 0) return "RAR";
  if (size >= 2 && d[0] == 0x1F && d[1] == 0x8B) return "gzip";
  return nullptr;
}

// Accepted known dumps come before the host's expected digests and are joined as "A (SHA-1 ...) or
// B (CRC32 ...)", each with the first digest it has in the order SHA-256, SHA-1, CRC32. Without
// accepted rows only the first expected digest is named. With neither, out is empty.
void lm_rom_requirement(const LauncherModel *m, char out[640]) {
  constexpr size_t kCap = 640;
  out[0] = '\0';
  if (!m) return;
  const VelderLauncherCGameInfo &h = m->host;
  if (accepts_some_dump(m)) {
    bool first = true;
    for (int i = 0; i < h.known_dump_count; ++i) {
      const VelderLauncherCKnownDump &row = h.known_dumps[i];
      if (!row.accepted) continue;
      if (!first) lm_appendf(out, kCap, " or ");
      first = false;
      lm_appendf(out, kCap, "%s", empty(row.name) ? "the supported ROM" : row.name);
      if (!empty(row.sha256))
        lm_appendf(out, kCap, " (SHA-256 %s)", row.sha256);
      else if (!empty(row.sha1))
        lm_appendf(out, kCap, " (SHA-1 %s)", row.sha1);
      else if (!empty(row.crc32))
        lm_appendf(out, kCap, " (CRC32 %s)", row.crc32);
    }
  } else if (h.expected_sha256 && h.expected_sha256_count) {
    char digits[65];
    hex(h.expected_sha256[0], 32, digits);
    std::snprintf(out, kCap, "the ROM it was built from (SHA-256 %s)", digits);
  } else if (h.expected_sha1 && h.expected_sha1_count) {
    std::snprintf(out, kCap, "the ROM it was built from (SHA-1 %s)", h.expected_sha1[0] ? h.expected_sha1[0] : "");
  } else if (h.has_expected_crc32) {
    std::snprintf(out, kCap, "the ROM it was built from (CRC32 %08X)", h.expected_crc32);
  }
}

void launcher_model_set_rom(LauncherModel *m, const char *path) {
  if (!m) return;
  m->job_message[0] = '\0';
  m->content_selected = !empty(path);
  // The path is copied before patched_rom_path is cleared below, so a caller can pass that very
  // buffer.
  copy_text(m->content_path, m->content_selected ? path : "");
  m->content_sha1_hex[0] = '\0';
  m->patched_rom_path[0] = m->patched_rom_sha1[0] = '\0';
  copy_text(m->content_name, m->content_selected ? file_name_part(m->content_path) : "(none)");
  m->content_size_text[0] = '\0';
  m->crc32_matches = m->sha256_matches = m->sha1_matches = 0;
  m->content_verdict = kLauncherVerdictNone;
  m->content_sha256_hex[0] = m->content_crc32_hex[0] = '\0';
  m->matched_dump_name[0] = '\0';
  m->matched_dump = -1;
  m->content_verdict_text[0] = '\0';
  if (m->content_selected) examine_file(m);
  if (m->content_selected && !disc_profile(m)) set_unusable(m, "This file is empty.");
  if (!m->content_size_text[0]) copy_text(m->content_size_text, "--");
  // Runs before identify_disc so that the selected slot and disc number already belong to the new
  // content when a profile's identify_content reads the model.
  follow_content_with_disc(m);
  if (disc_profile(m)) identify_disc(m);
  // Needs crc32_matches, so a host that gives no expected CRC32 never gets a pending patch, even
  // when the SHA digests match.
  m->msu1_patch_pending = m->profile && m->profile->caps[kLauncherCapMsu1] && m->host.msu1_offered &&
                          !empty(m->host.msu1_patch_path) && m->content_selected && m->crc32_matches &&
                          !m->msu1_patch_applied;
  if (m->host.bios_offered && m->host.bios_verify_ex) launcher_model_refresh_bios_status(m);
}

// ---- Disc sets ------------------------------------------------------------------------------------------

void launcher_model_select_disc(LauncherModel *m, int index) {
  if (!m || index < 0 || index >= m->disc_count || index == m->selected_disc) return;
  // The index moves before the content is set. In the other order follow_content_with_disc could
  // write the new disc's path into the old disc's slot.
  m->selected_disc = index;
  launcher_model_set_rom(m, launcher_model_disc_path(m, index));
}

void launcher_model_set_disc_path(LauncherModel *m, int index, const char *path) {
  if (!m || index < 0 || index >= m->disc_count) return;
  // A path for another slot is only stored; it is examined once that disc is selected.
  copy_text(m->disc_paths[index], path);
  if (index == m->selected_disc) launcher_model_set_rom(m, launcher_model_disc_path(m, index));
}

// Takes the first ready disc as the template and tries "disc 1", "disc1", "cd 1" and "cd1" in that
// order, each with the wanted number put in. The first candidate that opens is stored. Discs that
// are ready already are not replaced.
int launcher_model_autofill_sibling_discs(LauncherModel *m) {
  if (!m || m->disc_count <= 1) return 0;
  int source = -1;
  for (int i = 0; i < m->disc_count && source < 0; ++i)
    if (launcher_model_disc_ready(m, i)) source = i;
  if (source < 0) return 0;
  char template_path[kLauncherPathSize];
  // A copy is kept because storing a path can run launcher_model_set_rom, which may write to the
  // disc slots while the loop still needs the template.
  copy_text(template_path, launcher_model_disc_path(m, source));
  const int from = launcher_model_disc_number(m, source);
  static const char *const kWords[] = {"disc", "cd"};
  static const char *const kSeparators[] = {" ", ""};
  int filled = 0;
  for (int i = 0; i < m->disc_count; ++i) {
    const int to = launcher_model_disc_number(m, i);
    if (i == source || to == from || launcher_model_disc_ready(m, i)) continue;
    bool done = false;
    for (const char *word : kWords)
      for (const char *separator : kSeparators) {
        char candidate[kLauncherPathSize];
        if (done || !renumber(template_path, word, separator, from, to, candidate, sizeof candidate)) continue;
        if (!file_opens(candidate)) continue;
        launcher_model_set_disc_path(m, i, candidate);
        ++filled;
        done = true;
      }
  }
  return filled;
}

int launcher_model_netplay_disc_ok(const LauncherModel *m) {
  if (!m || !m->netplay_enabled) return 0;
  // A cartridge profile has no disc to compare, so it passes; a disc needs status 1, the host's
  // netplay match and a fingerprint.
  if (!disc_profile(m)) return 1;
  const LauncherDiscIdentity &id = m->disc_identity;
  return m->content_selected && id.status == 1 && id.netplay_match && id.fingerprint[0];
}

}  // extern "C"
