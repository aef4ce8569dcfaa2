// tools/harness/disc_program.cpp — see disc_program.h.
#include "tools/harness/disc_program.h"

#include <algorithm>
#include <cctype>

#include "disc/disc_identity.h"
#include "disc/iso_reader.h"

namespace qv::harness {

namespace {

// A longer SYSTEM.CNF is not refused; only its first 64 KiB are searched.
constexpr uint64_t kMaxSystemCnf = 64 * 1024;
constexpr uint64_t kMaxExe = 2 * 1024 * 1024 + 2048;  // RAM and the header

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Returns the value of the first BOOT line up to the next blank: "BOOT = cdrom:\MAIN.EXE;1" gives
// "cdrom:\MAIN.EXE;1". No such line and a BOOT line without a value both give an empty string,
// which read_disc_program reports as an error.
std::string system_cnf_boot(const std::string &text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    // Steps over one line-end character. After CR LF the next pass sees an empty line, which has
    // no '=' and is skipped.
    pos = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    size_t k0 = 0, k1 = eq;
    while (k0 < k1 && blank(line[k0])) ++k0;
    while (k1 > k0 && blank(line[k1 - 1])) --k1;
    // The whole key must match, in any case: "boot" counts, "BOOT2" does not.
    if (upper(line.substr(k0, k1 - k0)) != "BOOT") continue;
    size_t v = eq + 1;
    while (v < line.size() && blank(line[v])) ++v;
    size_t v_end = v;
    while (v_end < line.size() && !blank(line[v_end])) ++v_end;
    return line.substr(v, v_end - v);
  }
  return {};
}

// Drops the device, leading slashes and the version: "cdrom:\DIR\MAIN.EXE;1" becomes
// "DIR/MAIN.EXE". The result is empty if nothing else is left, so the caller tests for that.
std::string disc_path_of_boot(const std::string &boot) {
  std::string path = boot;
  const size_t colon = path.find(':');
  if (colon != std::string::npos) path = path.substr(colon + 1);
  std::replace(path.begin(), path.end(), '\\', '/');
  const size_t first = path.find_first_not_of('/');
  path = first == std::string::npos ? std::string() : path.substr(first);
  const size_t semi = path.find(';');
  if (semi != std::string::npos) path = path.substr(0, semi);
  return path;
}

// On false, error says why, and out may be partly filled: out.boot is set before the program is
// looked up.
bool read_disc_program(const std::string &image, DiscProgram &out, std::string &error) {
  PS1::ISOReader disc;
  if (!disc.Open(image)) {
    error = disc.GetLastError();
    return false;
  }
  // A dump cut short reads as a disc without SYSTEM.CNF, or with an empty
  // one: say what is wrong with the image instead.
  std::string short_text;
  if (QuorvalenV4::disc_ends_early(disc, nullptr, nullptr, &short_text)) {
    error = image + " ends early: " + short_text;
    return false;
  }
  PS1::ISOFileEntry cnf;
  if (!disc.FindFile("SYSTEM.CNF", &cnf)) {
    error = image + " holds no SYSTEM.CNF at its root";
    return false;
  }
  std::string text(std::min<uint64_t>(cnf.size, kMaxSystemCnf), '\0');
  // The buffer is sized from the directory entry, then cut to what was read, so no filler zeros
  // reach the parser.
  text.resize(disc.ReadFile("SYSTEM.CNF", reinterpret_cast<uint8_t *>(text.data()), text.size()));
  out.boot = system_cnf_boot(text);
  if (out.boot.empty()) {
    error = "SYSTEM.CNF of " + image + " has no BOOT line";
    return false;
  }
  const std::string path = disc_path_of_boot(out.boot);
  PS1::ISOFileEntry exe;
  if (path.empty() || !disc.FindFile(path, &exe) || exe.directory || exe.size == 0) {
    error = image + " does not hold " + out.boot + ", the program its SYSTEM.CNF boots";
    return false;
  }
  // The same two steps as for SYSTEM.CNF; a program file larger than 2,099,200 bytes is cut to
  // that size.
  out.exe.resize(std::min<uint64_t>(exe.size, kMaxExe));
  out.exe.resize(disc.ReadFile(path, out.exe.data(), out.exe.size()));
  return true;
}

}  // namespace qv::harness
