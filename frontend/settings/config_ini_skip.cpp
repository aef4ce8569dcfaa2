// frontend/settings/config_ini_skip.cpp — see config_ini_skip.h.
#include "frontend/settings/config_ini_skip.h"

#include <strings.h>

#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "diag/log.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// config.ini is a few lines; a larger file is no config.ini of ours.
constexpr size_t kConfigIniMaxBytes = size_t{4} << 20;

// The SkipLauncher line of config.ini's text: its index among the lines
// and where its value starts; false when there is none.
constexpr char kSkipLauncherKey[] = "SkipLauncher";

// Writes the two outputs only when it returns true. value_at is the position just after "=", so a
// rewrite can keep the indentation, the key's spelling and the spacing before it.
bool skip_launcher_line(const std::vector<std::string> &lines, size_t *index, size_t *value_at) {
  const size_t key = sizeof kSkipLauncherKey - 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#' || line[p] == ';' || line[p] == '[') continue;
    // This compares only a prefix; the "=" test below completes the match. "SkipLauncherX = 1"
    // passes here, then stops at "X" and is skipped.
    if (line.size() - p < key || strncasecmp(line.c_str() + p, kSkipLauncherKey, key) != 0) continue;
    p = line.find_first_not_of(" \t", p + key);
    if (p == std::string::npos || line[p] != '=') continue;
    *index = i;
    *value_at = p + 1;
    return true;
  }
  return false;
}

// getline removes the LF but leaves a CR at the end of the line, which the rewrite below relies
// on.
bool read_lines(const fs::path &path, std::vector<std::string> *lines) {
  std::string text;
  if (!qv::platform::read_regular_file(path.c_str(), kConfigIniMaxBytes, &text)) return false;
  std::istringstream in(std::move(text));
  std::string line;
  while (std::getline(in, line)) lines->push_back(line);
  return true;
}

}  // namespace

namespace qv::frontend::settings {

std::optional<bool> config_ini_skip_launcher(const fs::path &config_ini) {
  std::vector<std::string> lines;
  size_t index = 0, value_at = 0;
  if (!read_lines(config_ini, &lines) || !skip_launcher_line(lines, &index, &value_at)) return std::nullopt;
  std::string value = lines[index].substr(value_at);
  value = qv::platform::lower_ascii(qv::platform::trim_copy(value));
  if (value == "0" || value == "false" || value == "no" || value == "off") return false;
  if (value == "1" || value == "true" || value == "yes" || value == "on") return true;
  // An empty value ends here too. The message shows the value trimmed and in lower case, not as
  // typed.
  psx_log("quorvalen: %s: SkipLauncher must be 0 or 1; \"%s\" is ignored\n", config_ini.string().c_str(),
              value.c_str());
  return std::nullopt;
}

void config_ini_set_skip_launcher(const fs::path &config_ini, bool skip) {
  std::vector<std::string> lines;
  size_t index = 0, value_at = 0;
  if (!read_lines(config_ini, &lines) || !skip_launcher_line(lines, &index, &value_at)) return;
  const std::string &line = lines[index];
  const bool cr = !line.empty() && line.back() == '\r';
  // Everything after "=" is replaced, a trailing remark included: "SkipLauncher=0" becomes
  // "SkipLauncher= 1". The right side is built in full before the assignment, which matters
  // because line refers to the element being overwritten.
  lines[index] = line.substr(0, value_at) + (skip ? " 1" : " 0") + (cr ? "\r" : "");
  std::string text;
  // Each line gets an LF, so a last line that had none gains one.
  for (const std::string &l : lines) text += l + "\n";
  if (qv::platform::publish_file(config_ini.string(), text) != qv::platform::Publish::kOk)
    psx_log("quorvalen: cannot update SkipLauncher in %s\n", config_ini.string().c_str());
}

}  // namespace qv::frontend::settings
