#include "frontend/code/overlay_capture_path.h"

#include <sstream>
#include <vector>
#include <system_error>

#include "diag/log.h"
#include "diag/switches.h"
#include "platform/fs.h"
#include "platform/runtime_paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

constexpr char kCapturesKey[] = "PSX_OVERLAY_CAPTURES";
constexpr char kRootKey[] = "PSX_OVERLAY_CAPTURE_ROOT";
constexpr char kCaptureFile[] = "overlay_captures.json";
// The executable's folder and this many above it are searched.
constexpr int kExeAncestors = 7;
constexpr size_t kEnvFileMaxBytes = 1024 * 1024;

struct Choice {
  std::string captures, root;
  fs::path base;  // a relative captures or root is taken against it
};

std::string env_text(const char *name) {
  const char *v = psx_env_value(name);
  return v ? v : "";
}

std::string unquoted(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

// KEY=VALUE lines; only the two capture keys count, a later line wins.
void read_env_file(const fs::path &file, Choice &c) {
  std::string text;
  if (!qv::platform::read_regular_file(file.c_str(), kEnvFileMaxBytes, &text)) return;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string t = qv::platform::trim_copy(line);
    if (t.empty() || t[0] == '#') continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = qv::platform::trim_copy(t.substr(0, eq));
    const std::string value = unquoted(qv::platform::trim_copy(t.substr(eq + 1)));
    if (key == kCapturesKey) {
      c.captures = value;
      c.base = file.parent_path();
    } else if (key == kRootKey) {
      c.root = value;
      c.base = file.parent_path();
    }
  }
}

void search_env_files(const fs::path &game_root, const fs::path &exe_dir, Choice &c) {
  std::vector<fs::path> candidates = {game_root / ".quorvalen.env", game_root / ".env"};
  fs::path dir = exe_dir;
  for (int i = 0; i <= kExeAncestors; ++i) {
    candidates.push_back(dir / ".quorvalen.env");
    const fs::path parent = dir.parent_path();
    if (parent.empty() || parent == dir) break;
    dir = parent;
  }
  for (const fs::path &file : candidates) {
    read_env_file(file, c);
    if (!c.captures.empty() || !c.root.empty()) return;
  }
}

fs::path against(const fs::path &base, const std::string &p) {
  return QuorvalenV4::host_path_is_absolute(p) ? fs::path(p) : base / p;
}

}  // namespace

fs::path resolve_overlay_capture_path(const fs::path &game_root, const fs::path &exe_dir, const std::string &game_id) {
  Choice c{env_text(kCapturesKey), env_text(kRootKey), game_root};
  if (c.captures.empty() && c.root.empty()) search_env_files(game_root, exe_dir, c);

  const fs::path fallback = exe_dir / kCaptureFile;
  fs::path p;
  if (!c.captures.empty())
    p = against(c.base, c.captures);
  else if (!c.root.empty())
    p = against(c.base, c.root) / game_id / kCaptureFile;
  else
    p = fallback;

  std::error_code ec;
  if (!p.parent_path().empty()) fs::create_directories(p.parent_path(), ec);
  if (ec) {
    psx_log("quorvalen: cannot create overlay capture store %s: %s\n", p.parent_path().string().c_str(),
            ec.message().c_str());
    return fallback;
  }
  return p.lexically_normal();
}
