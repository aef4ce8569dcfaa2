// BIOS module libraries: the loader's checks, the cache, the one-time build
// through the toolchain, the builder's progress lines.
//
// There is no retail image here: a 524,288-byte file is given the CRC-32 of
// a known image row (its last four bytes are solved for it), the module
// libraries are compiled by the test from a small C source with the system C
// compiler, and the toolchain's interpreter is a shell script that plays the
// builder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "runtime/bios/bios_registry_internal.h"
#include "runtime/include/psx_bios_modules.h"
#include "runtime/include/psx_bios_registry.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "tests/runtime/fake_guest.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kScph1001 = 0x37157331, kScph5500 = 0xFF3EEB8C, kScph5501 = 0x8D8CB7E4;

uint32_t crc_register(uint32_t c, const std::vector<uint8_t> &d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    c ^= d[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return c;
}

// An image of `bytes` bytes whose CRC-32 is `crc`: four bytes at the end,
// which pass through the register as one little-endian word, are solved
// by running the register's 32 shift steps backwards from the wanted value.
std::vector<uint8_t> image_with_crc(uint32_t crc, size_t bytes = 0x80000) {
  std::vector<uint8_t> d(bytes);
  for (size_t i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>(i * 7 + 3);
  const uint32_t reg = crc_register(0xFFFFFFFFu, d, bytes - 4);
  uint32_t x = ~crc;
  for (int k = 0; k < 32; ++k) x = (x & 0x80000000u) ? ((x ^ 0xEDB88320u) << 1) | 1u : x << 1;
  const uint32_t word = x ^ reg;
  for (int i = 0; i < 4; ++i) d[bytes - 4 + i] = static_cast<uint8_t>(word >> (8 * i));
  return d;
}

void write_file(const fs::path &p, const std::string &text, bool executable = false) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  if (executable) chmod(p.c_str(), 0755);
}

void write_bytes(const fs::path &p, const std::vector<uint8_t> &d) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(d.data()), static_cast<std::streamsize>(d.size()));
}

// The module's source, varied by macros.
const char kModuleSource[] = R"(#include <stdint.h>
typedef struct CPUState CPUState;
typedef struct { uint32_t lo, hi, rom, shell, deliver, size, crc, wordsum; const char *sha, *id; uint32_t bundled; } Img;
typedef struct { const Img *image; void (*dispatch)(CPUState *, uint32_t);
  void (*dispatch_call)(CPUState *, uint32_t, uint32_t); const void *kb; uint32_t kbc; const void *pr; uint32_t prc; } Be;
#ifndef MODULE_ABI
#define MODULE_ABI 0x20002u
#endif
#ifndef MODULE_HASH
#define MODULE_HASH 0xD99B4244u
#endif
#ifndef MODULE_ACCEPT
#define MODULE_ACCEPT 1
#endif
static void d(CPUState *c, uint32_t pc) { (void)c; (void)pc; }
static void dc(CPUState *c, uint32_t pc, uint32_t ra) { (void)c; (void)pc; (void)ra; }
static const Img img = {0x500, 0x4BA0, 0x1E4D4, 0x30000, 0, 0x80000, MODULE_CRC, 0, "", "RETAIL", 0};
#ifdef INCOMPLETE
static const Be be = {&img, d, 0, 0, 0, 0, 0};
#else
static const Be be = {&img, d, dc, 0, 0, 0, 0};
#endif
uint32_t psx_bios_module_abi(void) { return MODULE_ABI; }
uint32_t psx_bios_module_codegen_hash(void) { return MODULE_HASH; }
#ifndef NO_INIT
int psx_bios_module_init(void **cb, const uint32_t *host) { (void)cb; return host && host[0] == 192 ? MODULE_ACCEPT : 0; }
#endif
const Be *psx_bios_module_backend(void) { return &be; }
)";

class BiosModules : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    if (qv::platform::run_capture({"cc", "--version"}, {}, nullptr) != 0) GTEST_SKIP() << "no C compiler to build modules";
    char tmpl[] = "/tmp/qv_bios_modules_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    guest.image.bundled = 1;
    guest.image.image_id = "OPENBIOS";
    qv::bios::bios_registry_reset_for_tests();
    ASSERT_EQ(psx_bios_register(&guest.backend), 1);
    psx_bios_module_set_progress(
        [](void *ctx, float f, const char *text) {
          static_cast<std::vector<std::pair<float, std::string>> *>(ctx)->push_back({f, text});
        },
        &progress_);
  }
  void TearDown() override {
    psx_bios_module_set_progress(nullptr, nullptr);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
    Machine::TearDown();
  }
  // Compiles the module source with the given macros; returns the library.
  std::string module(const std::string &name, uint32_t crc, std::vector<std::string> defines = {}) {
    const fs::path src = dir_ / "module.c";
    write_file(src, kModuleSource);
    const std::string out = (dir_ / "modules" / (name + ".so")).string();
    fs::create_directories(dir_ / "modules");
    char crc_def[40];
    std::snprintf(crc_def, sizeof crc_def, "-DMODULE_CRC=0x%08Xu", crc);
    std::vector<std::string> argv = {"cc", "-shared", "-fPIC", "-O0", "-w", crc_def};
    for (const std::string &d : defines) argv.push_back("-D" + d);
    argv.insert(argv.end(), {"-o", out, src.string()});
    std::string log;
    EXPECT_EQ(qv::platform::run_capture(argv, {}, &log), 0) << log;
    return out;
  }
  std::string bios(uint32_t crc) {
    const fs::path p = dir_ / "bios" / ("image_" + std::to_string(crc) + ".bin");
    write_bytes(p, image_with_crc(crc));
    return p.string();
  }
  // The toolchain beside the "executable" (dir_): its interpreter is a shell
  // script that prints the builder's progress lines, copies `publish` to the
  // requested output (when given) and exits with `code`.
  void toolchain(const std::string &publish, int code, bool tcc = true, const std::string &compiler_txt = "") {
    const fs::path tc = dir_ / "overlay_toolchain";
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_ / "args.txt").string() +
                         "'\nout=\nwhile [ $# -gt 0 ]; do [ \"$1\" = --out ] && out=\"$2\"; shift; done\n"
                         "echo 'dump: reading the image'\necho '  emit: 4000 functions'\n"
                         "echo 'skipping opcode 0x2F at 0x1234'\necho 'compile: all units'\n";
    if (!publish.empty()) script += "cp '" + publish + "' \"$out\"\n";
    script += "echo 'self-check: ok'\necho \"PSX_BIOS_MODULE_PUBLISHED $out\"\nprintf 'done'\nexit " +
              std::to_string(code) + "\n";
    write_file(tc / "python" / "python", script, true);
    write_file(tc / "bios_module_build.py", "# the builder's script\n");
    write_file(tc / "quorvalen-bios", "builder\n");
    if (tcc) write_file(tc / "tcc" / "tcc", "tcc\n");
    if (!compiler_txt.empty()) write_file(tc / "compiler.txt", compiler_txt + "  \r\n");
  }
  std::vector<std::string> builder_args() {
    std::vector<std::string> args;
    std::ifstream f(dir_ / "args.txt");
    for (std::string line; std::getline(f, line);) args.push_back(line);
    return args;
  }
  std::string cache(uint32_t crc, const char *token) {
    char buf[1400];
    EXPECT_EQ(psx_bios_module_cache_path(dir_.c_str(), token, crc, buf, sizeof buf), 1);
    return buf;
  }
  const PsxBiosBackend *acquire(const std::string &file, int may_build) {
    err_[0] = 0;
    return psx_bios_module_acquire(file.c_str(), dir_.c_str(), may_build, err_, sizeof err_);
  }
  fs::path dir_;
  char err_[512] = "";
  std::vector<std::pair<float, std::string>> progress_;
  FakeGuest guest;
};

TEST_F(BiosModules, LoaderRefusals) {
  struct Case {
    const char *what;
    std::vector<std::string> defines;
    const char *error;
  };
  const Case kCases[] = {
      {"an export missing", {"NO_INIT"}, "not a BIOS module (exports missing)"},
      {"another ABI", {"MODULE_ABI=0x20001u"}, "ABI tag 00020001 != host 00020002"},
      {"another code generation", {"MODULE_HASH=0x12345678u"}, "codegen hash 12345678 != host d99b4244"},
      {"init says no", {"MODULE_ACCEPT=0"}, "module init refused the callback tables"},
      {"no dispatch-call", {"INCOMPLETE"}, "module descriptor incomplete"},
  };
  int n = 0;
  for (const Case &c : kCases) {
    const std::string lib = module("refused" + std::to_string(n++), kScph1001, c.defines);
    char err[256] = "";
    EXPECT_EQ(psx_bios_module_load(lib.c_str(), err, sizeof err), nullptr) << c.what;
    EXPECT_STREQ(err, c.error) << c.what;
  }
  char err[256] = "";
  EXPECT_EQ(psx_bios_module_load((dir_ / "none.so").c_str(), err, sizeof err), nullptr);
  EXPECT_STREQ(err, "module file missing");
  write_file(dir_ / "text.so", "not a library\n");
  EXPECT_EQ(psx_bios_module_load((dir_ / "text.so").c_str(), err, sizeof err), nullptr);
  EXPECT_EQ(std::string(err).rfind("dlopen failed (", 0), 0u) << err;
  char tiny[8];
  EXPECT_EQ(psx_bios_module_load((dir_ / "none.so").c_str(), tiny, sizeof tiny), nullptr);
  EXPECT_STREQ(tiny, "module ") << "cut to the buffer, always terminated";

  const std::string good = module("good", kScph1001);
  const PsxBiosBackend *b = psx_bios_module_load(good.c_str(), err, sizeof err);
  ASSERT_NE(b, nullptr) << err;
  EXPECT_EQ(b->image->crc32, kScph1001);
  EXPECT_EQ(psx_bios_has_selectable(), 1);
  EXPECT_EQ(std::string(psx_bios_module_last_message()), "loaded " + good + " (RETAIL, CRC 37157331)");

  static PsxBiosBackend fillers[8];
  static PsxBiosImage filler_image{};
  for (PsxBiosBackend &f : fillers) {
    f = guest.backend;
    f.image = &filler_image;
    psx_bios_register(&f);
  }
  EXPECT_EQ(psx_bios_module_load(module("late", kScph5500).c_str(), err, sizeof err), nullptr);
  EXPECT_STREQ(err, "backend registry full");
}

TEST_F(BiosModules, AcquireRefusals) {
  struct Case {
    const char *what;
    std::string file;
    int may_build;
    const char *error;
  };
  write_bytes(dir_ / "unknown.bin", std::vector<uint8_t>(0x80000, 0x11));
  write_bytes(dir_ / "empty.bin", {});
  const std::string known = bios(kScph1001);
  const Case kCases[] = {
      {"a file that is not there", (dir_ / "none.bin").string(), 1, "cannot read the BIOS file"},
      {"an empty file", (dir_ / "empty.bin").string(), 1, "cannot read the BIOS file"},
      {"an unknown image", (dir_ / "unknown.bin").string(), 1, "no shipped profile matches this image (size/CRC)"},
      {"a known image, building not allowed", known, 0, "not built yet"},
      {"a known image, no toolchain", known, 1, "no overlay toolchain beside the executable (or no compiler)"},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(acquire(c.file, c.may_build), nullptr) << c.what;
    EXPECT_STREQ(err_, c.error) << c.what;
  }
  EXPECT_EQ(psx_bios_module_is_cached(known.c_str(), dir_.c_str()), 0);
  qv::bios::bios_registry_reset_for_tests();
  EXPECT_EQ(acquire(known, 1), nullptr);
  EXPECT_STREQ(err_, "no bundled backend (setup host)");
}

TEST_F(BiosModules, BuildWithTccThenReuse) {
  const std::string file = bios(kScph1001);
  toolchain(module("published", kScph1001), 0);
  // No compiler on PATH from here on (the host's gcc would pick the gcc tier); the builder still copies.
  // The PATH scan's answer is kept for the process, so an earlier test may
  // have found the host's compiler already: the answer is taken away too.
  struct ScanBack {
    int (*scan)(void) = g_psx_dyncode.autocompile_toolchain_available;
    ~ScanBack() { g_psx_dyncode.autocompile_toolchain_available = scan; }
  } scan_back;
  g_psx_dyncode.autocompile_toolchain_available = [] { return 0; };
  const fs::path path = dir_ / "path";
  fs::create_directories(path);
  fs::create_symlink("/bin/cp", path / "cp");
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", path.c_str(), 1);
  struct PathBack {
    std::string p;
    ~PathBack() { setenv("PATH", p.c_str(), 1); }
  } path_back{old_path};
  EXPECT_EQ(psx_bios_module_supported(dir_.c_str()), 1);
  testing::internal::CaptureStdout();
  const PsxBiosBackend *b = acquire(file, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(b, nullptr) << err_;
  EXPECT_EQ(b->image->crc32, kScph1001);
  const std::string lib = cache(kScph1001, "SCPH1001");
  EXPECT_TRUE(fs::is_regular_file(lib));
  EXPECT_EQ(psx_bios_module_is_cached(file.c_str(), dir_.c_str()), 1);

  const std::vector<std::string> args = builder_args();
  const std::vector<std::string> expected = {
      (dir_ / "overlay_toolchain" / "bios_module_build.py").string(), "--dump", file, "--toolchain",
      (dir_ / "overlay_toolchain").string(), "--stem", "SCPH1001", "--out", lib, "--flavor", "2", "--arch-abi",
      "linux-x64", "--compiler", "tcc", "--tcc", (dir_ / "overlay_toolchain" / "tcc" / "tcc").string()};
  EXPECT_EQ(args, expected);

  EXPECT_NE(out.find("skipping opcode 0x2F at 0x1234"), std::string::npos) << "echoed";
  EXPECT_NE(out.find("psx_bios_module: building SCPH1001 backend from " + file + " with tcc"), std::string::npos);
  const std::vector<std::pair<float, std::string>> want = {
      {0.02f, "Starting the BIOS build\u2026"},
      {0.05f, "dump: reading the image"},
      {0.15f, "Recompiling your BIOS image\u2026"},
      {0.3f, "Compiling the BIOS backend (this is the long step)\u2026"},
      {0.9f, "Checking the built backend\u2026"},
      {1.0f, "BIOS backend ready."},
      {-1.0f, "done"},  // the last line, unterminated
  };
  EXPECT_EQ(progress_, want);

  // A second acquire is served by the registry, not by the disk.
  fs::remove(lib);
  EXPECT_EQ(acquire(file, 0), b);
}

TEST_F(BiosModules, BuilderFailures) {
  struct Case {
    const char *what;
    bool publish;
    int code;
    const char *error;
  };
  const Case kCases[] = {
      {"success without a module", false, 0, "builder reported success but wrote no module"},
      {"a failed build", false, 3, "bios_module_build.py exited 3 (see log above)"},
      {"a module that fails the load", true, 0,
       "freshly built module rejected: codegen hash 12345678 != host d99b4244"},
  };
  const std::string file = bios(kScph5500);
  const std::string stale = module("stale", kScph5500, {"MODULE_HASH=0x12345678u"});
  for (const Case &c : kCases) {
    toolchain(c.publish ? stale : "", c.code);
    testing::internal::CaptureStdout();
    EXPECT_EQ(acquire(file, 1), nullptr) << c.what;
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(err_, c.error) << c.what;
  }
}

TEST_F(BiosModules, StaleCachedModuleIsDeletedAndRebuilt) {
  const std::string file = bios(kScph5501);
  const std::string lib = cache(kScph5501, "SCPH5501");
  fs::create_directories(fs::path(lib).parent_path());
  fs::copy_file(module("stale", kScph5501, {"MODULE_HASH=0x12345678u"}), lib);
  EXPECT_EQ(psx_bios_module_is_cached(file.c_str(), dir_.c_str()), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(acquire(file, 0), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(err_, "not built yet");
  EXPECT_NE(out.find("cached module " + lib + " rejected: codegen hash 12345678 != host d99b4244 (rebuilding)"),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(lib));

  fs::copy_file(module("stale2", kScph5501, {"MODULE_HASH=0x12345678u"}), lib);
  toolchain(module("fresh", kScph5501), 0, false, (dir_ / "overlay_toolchain" / "quorvalen-bios").string());
  testing::internal::CaptureStdout();
  const PsxBiosBackend *b = acquire(file, 1);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(b, nullptr) << err_;
  const std::vector<std::string> args = builder_args();
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(args[args.size() - 3], "gcc") << "compiler.txt names a gcc";
  EXPECT_EQ(args[args.size() - 2], "--gcc");
  EXPECT_EQ(args.back(), (dir_ / "overlay_toolchain" / "quorvalen-bios").string());
}

TEST_F(BiosModules, KnownImagesAndCachePaths) {
  struct Case {
    uint32_t crc;
    int size;
    const char *name;
  };
  const Case kCases[] = {{kScph1001, 0x80000, "SCPH-1001"}, {0xD786F0B9, 0x80000, "SCPH-5552"},
                         {kScph1001, 0x7FFFF, nullptr},      {0x12345678, 0x80000, nullptr}};
  for (const Case &c : kCases) {
    const char *got = psx_bios_module_known_id(c.crc, c.size);
    if (c.name) {
      EXPECT_STREQ(got, c.name);
    } else {
      EXPECT_EQ(got, nullptr);
    }
  }
  char buf[1400];
  ASSERT_EQ(psx_bios_module_cache_path("/opt/game", "SCPH1001", kScph1001, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/opt/game/cache/bios/linux-x64/bm2_d99b4244_f2/SCPH1001_37157331.so");
  EXPECT_EQ(psx_bios_module_cache_path("/opt/game", "SCPH1001", kScph1001, buf, 20), 0);
  const std::string deep(1380, 'd');
  EXPECT_EQ(psx_bios_module_cache_path(deep.c_str(), "SCPH1001", kScph1001, buf, sizeof buf), 0);
  EXPECT_EQ(psx_bios_module_supported(dir_.c_str()), 0) << "no toolchain";
  EXPECT_EQ(psx_bios_module_supported(""), 0);

  PsxBiosModuleHostTable t;
  psx_bios_module_fill_callbacks(&t);
  EXPECT_EQ(t.size, 192u);
  EXPECT_EQ(t.ram_mask, &g_psx_ram_mask);
  EXPECT_NE(t.rfe_escape_check, nullptr);
  EXPECT_NE(t.mod_dispatch_guest_function, nullptr);
}

}  // namespace
