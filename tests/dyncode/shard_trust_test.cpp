// Libraries planted in the shard cache by someone who can write into it,
// built here with plain gcc: every shape that would run code of its own
// while it is mapped, or is not the library our compiler published, is
// refused with its sentence on the lazy load and on publication; the guest
// then computes the right result in the interpreter, and no code of the
// planted library runs (its constructors, resolvers and init functions
// create a marker file; the same library opened directly creates it, so the
// marker would show the loader running it). Also: a library written over
// after it was judged runs the bytes that were judged, two libraries of one
// soname, mapped one after the other, stay two, a FIFO in a library's
// place holds nothing up, and a published path is judged where it leads.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disc/crc32.h"
#include "disc/sha256.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/loader/overlay_loader.h"
#include "platform/process.h"
#include "runtime/include/psx_memory.h"
#include "tests/dyncode/interp_fixture.h"

namespace shard_trust_test {

namespace fs = std::filesystem;
using qv::dyncode_test::addiu;
using qv::dyncode_test::InterpTest;
using qv::dyncode_test::kNop;

constexpr uint32_t kCode = 0x80100000u;
constexpr uint32_t kCode2 = 0x80100100u;
constexpr uint32_t kRa = 0x80012340u;
constexpr uint32_t kJrRa = 0x03E00008u;
constexpr char kName[] = "00100000_00000001.so";

// The exports every library carries; MARKER is defined before. mark()
// creates the marker file by system calls alone, so that it works where the
// C library is not yet relocated (inside an IFUNC resolver).
constexpr char kPrelude[] = R"(#include <stdint.h>
#include "psx_cpu_state.h"
#define X __attribute__((visibility("default")))
static void mark(void) {
  long fd;
  __asm__ volatile("syscall" : "=a"(fd) : "a"(2L), "D"(MARKER), "S"(0101L), "d"(0644L) : "rcx", "r11", "memory");
  if (fd >= 0) __asm__ volatile("syscall" : "=a"(fd) : "a"(3L), "D"(fd) : "rcx", "r11", "memory");
}
X const uint32_t overlay_abi_tag = 0x20022u;
X const uint64_t overlay_pair_tag = 0x1111u;
X uint32_t overlay_abi(void) { return 0x20022u; }
X uint64_t overlay_pair_id(void) { return 0x1111u; }
X void overlay_flush_cycles(void) {}
)";

// A planted library: its own code marks and computes the wrong result.
constexpr char kForeign[] = R"(X int overlay_init(void **t) { (void)t; mark(); return 1; }
X void func_80100000(CPUState *cpu) { mark(); cpu->gpr[2] = 666; cpu->pc = cpu->gpr[31]; }
)";

// What our compiler would have published for the code.
constexpr char kGenuine[] = R"(X int overlay_init(void **t) { (void)t; return 1; }
X void func_80100000(CPUState *cpu) { cpu->gpr[2] = 42; cpu->pc = cpu->gpr[31]; }
)";

class ShardTrust : public InterpTest {
 protected:
  fs::path root_;
  void SetUp() override {
    InterpTest::SetUp();
    overlay_loader_reset_for_tests();
    // Short: the loader keeps its last message in 256 bytes.
    root_ = fs::temp_directory_path() /
            ("qv_trust_" + std::to_string(getpid()) + "_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 8));
    fs::remove_all(root_);
    fs::create_directories(root_);
    put(kCode, {addiu(2, 0, 42), kJrRa, kNop});
    put(kCode2, {addiu(2, 0, 7), kJrRa, kNop});
    cpu.gpr[31] = kRa;
  }
  void TearDown() override {
    overlay_loader_reset_for_tests();
    fs::remove_all(root_);
    InterpTest::TearDown();
  }

  static bool have_gcc() {
    std::string out;
    return qv::platform::run_capture({"gcc", "--version"}, qv::platform::SpawnOptions{}, &out) == 0;
  }

  fs::path tag() const { return root_ / "GAME" / "gcc" / "linux-x64" / "cg18_d99b4244_gc0000abcd_f2"; }
  fs::path marker() const { return root_ / "marker"; }

  // Builds out from the prelude and body; "@" in a flag stands for the
  // scratch folder.
  void build(const fs::path &out, const std::string &body, std::vector<std::string> flags = {}) {
    fs::create_directories(out.parent_path());
    const fs::path src = root_ / (out.filename().string() + ".c");
    std::ofstream(src) << "#define MARKER \"" << marker().string() << "\"\n" << kPrelude << body;
    std::vector<std::string> argv = {"gcc", "-shared", "-fPIC", "-nostdlib", "-nostartfiles", "-O1",
                                     "-I",  QV_RUNTIME_INCLUDE, "-o", out.string(), src.string()};
    for (std::string f : flags) {
      if (const size_t at = f.find('@'); at != std::string::npos) f.replace(at, 1, root_.string());
      argv.push_back(f);
    }
    std::string log;
    ASSERT_EQ(qv::platform::run_capture(argv, qv::platform::SpawnOptions{}, &log), 0) << log;
  }

  // The manifest of the code, recording the digest of the library file at
  // digest_of.
  void manifest(const fs::path &lib, const fs::path &digest_of, bool with_digest = true) const {
    char t[160];
    std::snprintf(t, sizeof t, "P 1111\nF %08X %08X\nR %08X C\n", kCode,
                  crc32_compute(memory_get_ram_ptr() + (kCode & 0x1FFFFFu), 12), kCode);
    fs::path m = lib;
    m.replace_extension(".ranges");
    std::ofstream out(m);
    out << t;
    uint8_t digest[32];
    if (with_digest && psx_sha256_file(digest_of, digest) == PSX_FILE_HASH_OK) out << "H " << psx_sha256_hex(digest) << "\n";
  }

  void init() {
    std::ofstream(tag() / ".abi_00020022.ok");  // the sweep is not what is tested here
    overlay_loader_init(root_.c_str(), "GAME", 0xabcdu);
  }

  // A call into the code: native when a library serves it, else the
  // interpreter's; the result in v0.
  uint32_t call(uint32_t at, bool *native) {
    cpu.pc = 0;
    cpu.gpr[2] = 0;
    cpu.gpr[31] = kRa;
    *native = overlay_loader_dispatch(&cpu, at) == 1;
    if (!*native) run_until(at, kRa);
    return cpu.gpr[2];
  }
};

// Rewrites the first dynamic entry of each tag in from to the tag in to.
bool patch_dynamic(const fs::path &file, std::vector<std::pair<int64_t, int64_t>> changes) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr eh;
  std::memcpy(&eh, b.data(), sizeof eh);
  size_t done = 0;
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, b.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type != PT_DYNAMIC) continue;
    for (uint64_t off = ph.p_offset; off + sizeof(Elf64_Dyn) <= ph.p_offset + ph.p_filesz; off += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      std::memcpy(&d, b.data() + off, sizeof d);
      for (auto &[from, to] : changes)
        if (d.d_tag == from && from != to) {
          d.d_tag = to;
          to = from;  // once
          ++done;
          break;
        }
      std::memcpy(b.data() + off, &d, sizeof d);
    }
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(b.data(), static_cast<std::streamsize>(b.size()));
  return done == changes.size();
}

// The file offset of the image address v, through the loadable segments.
bool file_offset(const std::vector<char> &b, uint64_t v, uint64_t &off) {
  Elf64_Ehdr eh;
  std::memcpy(&eh, b.data(), sizeof eh);
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, b.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type == PT_LOAD && v >= ph.p_vaddr && v - ph.p_vaddr < ph.p_filesz) {
      off = ph.p_offset + (v - ph.p_vaddr);
      return true;
    }
  }
  return false;
}

// Points the library's one R_X86_64_64 relocation (against a weak symbol
// nothing defines, so it writes its addend) at the value of the dynamic
// entry with the tag, to write there the value the entry holds in the file
// (keep) or, when grow is not 0, 0 in the file and grow once relocated.
bool relocate_into_dynamic(const fs::path &file, int64_t tag, uint64_t grow) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  Elf64_Ehdr eh;
  std::memcpy(&eh, b.data(), sizeof eh);
  uint64_t target = 0, target_off = 0, rela = 0, relasz = 0;
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, b.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type != PT_DYNAMIC) continue;
    for (uint64_t k = 0; k * sizeof(Elf64_Dyn) < ph.p_filesz; ++k) {
      Elf64_Dyn d;
      std::memcpy(&d, b.data() + ph.p_offset + k * sizeof d, sizeof d);
      if (d.d_tag == DT_RELA) rela = d.d_un.d_ptr;
      if (d.d_tag == DT_RELASZ) relasz = d.d_un.d_val;
      if (d.d_tag == tag && !target) {
        target = ph.p_vaddr + k * sizeof d + 8;
        target_off = ph.p_offset + k * sizeof d + 8;
      }
    }
  }
  uint64_t at = 0;
  if (!target || !relasz || !file_offset(b, rela, at)) return false;
  bool done = false;
  for (uint64_t off = at; off < at + relasz && !done; off += sizeof(Elf64_Rela)) {
    Elf64_Rela r;
    std::memcpy(&r, b.data() + off, sizeof r);
    if (ELF64_R_TYPE(r.r_info) != R_X86_64_64 || ELF64_R_SYM(r.r_info) == 0) continue;
    uint64_t value;
    std::memcpy(&value, b.data() + target_off, sizeof value);
    r.r_offset = target;
    r.r_addend = static_cast<int64_t>(grow ? grow : value);
    std::memcpy(b.data() + off, &r, sizeof r);
    if (grow) std::memset(b.data() + target_off, 0, 8);
    done = true;
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(b.data(), static_cast<std::streamsize>(b.size()));
  return done;
}

// Turns the PT_GNU_STACK header into PT_NULL: no stack marking at all.
bool drop_stack_header(const fs::path &file) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  Elf64_Ehdr eh;
  f.read(reinterpret_cast<char *>(&eh), sizeof eh);
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    const std::streamoff at = static_cast<std::streamoff>(eh.e_phoff + i * sizeof ph);
    f.seekg(at);
    f.read(reinterpret_cast<char *>(&ph), sizeof ph);
    if (ph.p_type != PT_GNU_STACK) continue;
    ph.p_type = PT_NULL;
    f.seekp(at);
    f.write(reinterpret_cast<const char *>(&ph), sizeof ph);
    return true;
  }
  return false;
}

bool stack_executable() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("[stack]") != std::string::npos) return line.find(" rwx") != std::string::npos;
  return false;
}

enum class Manifest { Forged, CopiedFromGenuine, WrittenOverAfterPublication, WithoutDigest };

struct Row {
  const char *what;
  std::string body;                // after the prelude
  std::vector<std::string> flags;  // gcc's
  Manifest manifest;
  const char *reason;     // the sentence's clause; "@" is the scratch folder
  const char *opened_by;  // opened directly, this export's lookup (or "" the opening alone) marks; null: nothing would
  bool closing_marks = false;  // closed again after that, it marks
  bool (*plant)(const fs::path &) = nullptr;  // changes the built library's file
};

TEST_F(ShardTrust, EveryPlantedShapeIsRefusedWithItsSentenceAndRunsNothing) {
  if (!have_gcc()) GTEST_SKIP() << "gcc is not installed here: the planted libraries are built with it";
  // A weak symbol nothing defines: the relocation of the pointer to it
  // writes its addend, 8.
  const std::string weak = "extern int planted_size __attribute__((weak));\nint *volatile planted_ref = &planted_size + 2;\n";
  const std::string ifunc =
      "static void impl(CPUState *cpu) { cpu->gpr[2] = 666; }\n"
      "static void *resolve(void) { mark(); return (void *)impl; }\n";
  const Row rows[] = {
      {"a foreign library with a forged tag beside a copied manifest", kForeign, {}, Manifest::CopiedFromGenuine,
       "its SHA-256 is not the one its manifest records", nullptr},
      {"the published library written over in place", kForeign, {}, Manifest::WrittenOverAfterPublication,
       "its SHA-256 is not the one its manifest records", nullptr},
      {"a manifest recording no digest", kGenuine, {}, Manifest::WithoutDigest, "its manifest records no SHA-256",
       nullptr},
      {"a needed library with a constructor", kForeign, {"-Wl,--no-as-needed", "@/libhelper.so"}, Manifest::Forged,
       "it needs the library @/libhelper.so, which our compiler never links", ""},
      {"a library search path of its own", kForeign, {"-Wl,-rpath,@"}, Manifest::Forged,
       "it sets a library search path of its own (DT_RUNPATH)", nullptr},
      {"an exported IFUNC symbol", std::string(kForeign) + ifunc + "X void func_80100004(CPUState *) __attribute__((ifunc(\"resolve\")));\n",
       {}, Manifest::Forged, "it has an IFUNC symbol (func_80100004), whose resolver would run when loaded",
       "func_80100004"},
      {"an IRELATIVE relocation in .rela.dyn", std::string(kForeign) + ifunc +
           "__attribute__((visibility(\"hidden\"))) void hidden(CPUState *) __attribute__((ifunc(\"resolve\")));\n"
           "void (*volatile hidden_ptr)(CPUState *) = hidden;\n"
           "X void func_80100004(CPUState *cpu) { hidden_ptr(cpu); }\n",
       {}, Manifest::Forged, "it has an IRELATIVE relocation, whose resolver would run when loaded", ""},
      {"an IRELATIVE relocation in .rela.plt", std::string(kForeign) + ifunc +
           "__attribute__((visibility(\"hidden\"))) void hidden(CPUState *) __attribute__((ifunc(\"resolve\")));\n"
           "X void func_80100004(CPUState *cpu) { hidden(cpu); }\n",
       {}, Manifest::Forged, "it has an IRELATIVE relocation, whose resolver would run when loaded", ""},
      {"a text relocation", std::string(kForeign) + "X int target = 5;\n__asm__(\".text\\n.globl textref\\ntextref: .quad target\\n\");\n",
       {"-Wl,-z,notext"}, Manifest::Forged, "it patches its own code when loaded (DT_TEXTREL)", nullptr},
      {"a constructor", std::string(kForeign) + "__attribute__((constructor)) static void ctor(void) { mark(); }\n", {},
       Manifest::Forged, "it runs code of its own when loaded (DT_INIT_ARRAY)", ""},
      {"an init function", std::string(kForeign) + "X void planted_init(void) { mark(); }\n", {"-Wl,-init,planted_init"},
       Manifest::Forged, "it runs code of its own when loaded (DT_INIT)", ""},
      // The C library runs the pre-initialisers of the object dlopen maps,
      // as it does those of a program.
      {"a pre-initialiser", std::string(kForeign) + "__attribute__((constructor)) static void ctor(void) { mark(); }\n", {},
       Manifest::Forged, "it runs code of its own when loaded (DT_PREINIT_ARRAY)", "", false,
       [](const fs::path &lib) {
         return patch_dynamic(lib, {{DT_INIT_ARRAY, DT_PREINIT_ARRAY}, {DT_INIT_ARRAYSZ, DT_PREINIT_ARRAYSZ}});
       }},
      {"a destructor", std::string(kForeign) + "__attribute__((destructor)) static void dtor(void) { mark(); }\n", {},
       Manifest::Forged, "it runs code of its own when the process ends (DT_FINI_ARRAY)", "", true},
      {"an empty fini array a relocation gives its size at load time",
       std::string(kForeign) + "__attribute__((destructor)) static void dtor(void) { mark(); }\n" + weak, {},
       Manifest::Forged, "it runs code of its own when the process ends (DT_FINI_ARRAY)", "", true,
       [](const fs::path &lib) { return relocate_into_dynamic(lib, DT_FINI_ARRAYSZ, 8); }},
      {"a relocation into the dynamic section", std::string(kForeign) + weak, {}, Manifest::Forged,
       "a relocation would write into its dynamic section", nullptr, false,
       [](const fs::path &lib) { return relocate_into_dynamic(lib, DT_STRSZ, 0); }},
      {"a fini function", std::string(kForeign) + "X void planted_fini(void) { mark(); }\n", {"-Wl,-fini,planted_fini"},
       Manifest::Forged, "it runs code of its own when the process ends (DT_FINI)", "", true},
      {"an executable stack", kForeign, {"-Wl,-z,execstack"}, Manifest::Forged,
       "it asks for an executable stack (PT_GNU_STACK with PF_X)", nullptr},
      {"no stack marking", kForeign, {}, Manifest::Forged,
       "it has no PT_GNU_STACK, so loading it would make the stack executable", nullptr, false, drop_stack_header},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    overlay_loader_reset_for_tests();
    fs::remove_all(root_);
    fs::create_directories(root_);
    const fs::path lib = tag() / kName;
    if (r.flags.size() == 2 && r.flags[1] == "@/libhelper.so")
      build(root_ / "libhelper.so", "__attribute__((constructor)) static void helper(void) { mark(); }\n");
    if (r.manifest == Manifest::Forged) {
      build(lib, r.body, r.flags);
      if (r.plant) {
        ASSERT_TRUE(r.plant(lib));
      }
      manifest(lib, lib);  // forged along with the library: it records the planted library's digest
    } else {
      build(lib, kGenuine);
      manifest(lib, lib, r.manifest != Manifest::WithoutDigest);
      if (r.manifest == Manifest::CopiedFromGenuine) {
        build(root_ / "foreign.so", r.body, r.flags);
        fs::rename(root_ / "foreign.so", lib);
      } else if (r.manifest == Manifest::WrittenOverAfterPublication) {
        build(root_ / "foreign.so", r.body, r.flags);
        std::ifstream in(root_ / "foreign.so", std::ios::binary);
        std::ofstream(lib, std::ios::binary | std::ios::in | std::ios::trunc) << in.rdbuf();  // the same file
      }
    }
    ASSERT_FALSE(HasFatalFailure());
    init();
    std::string want = std::string("untrusted DLL ") + lib.string() + ": " + r.reason + " -- left to interpreter";
    if (const size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, root_.string());

    bool native = true;
    EXPECT_EQ(call(kCode, &native), 42u) << "the interpreter's result";
    EXPECT_FALSE(native);
    EXPECT_EQ(std::string(overlay_loader_last_msg()), want);
    EXPECT_EQ(overlay_loader_registered_count(), 0);
    // Announced as published, it is refused the same way.
    EXPECT_EQ(overlay_loader_prepare_published(lib.c_str()), nullptr);
    EXPECT_EQ(std::string(overlay_loader_last_msg()), want);
    EXPECT_FALSE(fs::exists(marker())) << "code of the planted library ran";
    EXPECT_FALSE(stack_executable());
    EXPECT_TRUE(fs::exists(lib)) << "no file is deleted";

    // Opened directly, the same library runs its code: the marker would
    // have shown the loader doing so.
    if (r.opened_by) {
      void *h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(h, nullptr) << dlerror();
      if (*r.opened_by) {
        EXPECT_NE(dlsym(h, r.opened_by), nullptr);
      }
      if (r.closing_marks) {
        EXPECT_FALSE(fs::exists(marker()));
        dlclose(h);
      }
      EXPECT_TRUE(fs::exists(marker())) << "the control: opening it directly runs its code";
      if (!r.closing_marks) dlclose(h);
    }
  }
}

TEST_F(ShardTrust, ALibraryWrittenOverAfterItWasJudgedRunsTheBytesThatWereJudged) {
  if (!have_gcc()) GTEST_SKIP() << "gcc is not installed here: the libraries are built with it";
  const fs::path lib = tag() / kName;
  build(lib, kGenuine);
  build(root_ / "foreign.so", kForeign);
  ASSERT_FALSE(HasFatalFailure());
  manifest(lib, lib);
  init();
  PreparedShard *p = overlay_loader_prepare_published(lib.c_str());
  ASSERT_NE(p, nullptr) << overlay_loader_last_msg();
  auto write_over = [&] {  // the same file, its bytes replaced: not a rename
    std::ifstream in(root_ / "foreign.so", std::ios::binary);
    std::ofstream(lib, std::ios::binary | std::ios::in | std::ios::trunc) << in.rdbuf();
  };
  write_over();
  ASSERT_EQ(overlay_loader_commit_published(p), 1) << overlay_loader_last_msg();
  bool native = false;
  EXPECT_EQ(call(kCode, &native), 42u);
  EXPECT_TRUE(native) << "the judged library runs";
  write_over();
  EXPECT_EQ(call(kCode, &native), 42u);
  EXPECT_TRUE(native);
  EXPECT_FALSE(fs::exists(marker())) << "nothing of the bytes written over ran";
}

TEST_F(ShardTrust, TwoLibrariesOfOneSonameMappedOneAfterTheOtherStayTwo) {
  if (!have_gcc()) GTEST_SKIP() << "gcc is not installed here: the libraries are built with it";
  // Both name themselves libsame.so; each is mapped through a descriptor
  // closed again before the next one is opened.
  const fs::path a = tag() / "00100000_00000001.so", b = tag() / "00100100_00000002.so";
  build(a, kGenuine, {"-Wl,-soname,libsame.so"});
  build(b,
        "X int overlay_init(void **t) { (void)t; return 1; }\n"
        "X void func_80100100(CPUState *cpu) { cpu->gpr[2] = 7; cpu->pc = cpu->gpr[31]; }\n",
        {"-Wl,-soname,libsame.so"});
  ASSERT_FALSE(HasFatalFailure());
  manifest(a, a);
  char t[160];
  std::snprintf(t, sizeof t, "P 1111\nF %08X %08X\nR %08X C\n", kCode2,
                crc32_compute(memory_get_ram_ptr() + (kCode2 & 0x1FFFFFu), 12), kCode2);
  uint8_t digest[32];
  ASSERT_EQ(psx_sha256_file(b, digest), PSX_FILE_HASH_OK);
  std::ofstream(tag() / "00100100_00000002.ranges") << t << "H " << psx_sha256_hex(digest) << "\n";
  init();
  bool native = false;
  EXPECT_EQ(call(kCode, &native), 42u);
  EXPECT_TRUE(native) << overlay_loader_last_msg();
  EXPECT_EQ(call(kCode2, &native), 7u);
  EXPECT_TRUE(native) << overlay_loader_last_msg();
  EXPECT_EQ(overlay_loader_registered_count(), 2);
}

TEST_F(ShardTrust, AFifoInALibrarysPlaceIsRefusedWithoutWaiting) {
  const fs::path lib = tag() / kName;
  fs::create_directories(tag());
  ASSERT_EQ(mkfifo(lib.c_str(), 0600), 0);
  manifest(lib, lib, false);
  std::ofstream(tag() / "00100000_00000001.ranges", std::ios::app) << "H " << std::string(64, '0') << "\n";
  init();
  bool native = true;
  EXPECT_EQ(call(kCode, &native), 42u);
  EXPECT_FALSE(native);
  EXPECT_EQ(std::string(overlay_loader_last_msg()),
            "cannot read " + lib.string() + ": not a regular file -- DLL left to interpreter");
}

// A FIFO in a manifest's place, beside a library, reads as no manifest: the
// cache's index and the loader pass over it instead of waiting for a
// writer that never comes.
TEST_F(ShardTrust, AFifoInAManifestsPlaceIsPassedOverWithoutWaiting) {
  const fs::path lib = tag() / kName;
  fs::create_directories(tag());
  std::ofstream(lib) << "not a library";
  fs::path m = lib;
  m.replace_extension(".ranges");
  ASSERT_EQ(mkfifo(m.c_str(), 0600), 0);
  init();
  bool native = true;
  EXPECT_EQ(call(kCode, &native), 42u);
  EXPECT_FALSE(native);
  EXPECT_EQ(overlay_loader_registered_count(), 0);
}

// A publication is judged where its path leads once links and ".." are
// resolved: a library outside the cache is not prepared, however its path
// is spelled, and one inside it is, even when announced through a link.
TEST_F(ShardTrust, APublishedPathLeadingOutOfTheCacheIsNotPrepared) {
  if (!have_gcc()) GTEST_SKIP() << "gcc is not installed here: the libraries are built with it";
  const fs::path outside = root_.string() + "_out";
  struct Row {
    const char *what;
    bool library_inside;
    fs::path announced;
    bool prepared;
  } rows[] = {
      {"a link in the cache to a library outside it", false, tag() / kName, false},
      {"a path whose \"..\" climbs out of the cache", false,
       tag() / ".." / ".." / ".." / ".." / ".." / outside.filename() / kName, false},
      {"a link outside the cache to a library inside it", true, outside / kName, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    overlay_loader_reset_for_tests();
    fs::remove_all(root_);
    fs::remove_all(outside);
    fs::create_directories(tag());
    fs::create_directories(outside);
    const fs::path lib = (r.library_inside ? tag() : outside) / kName;
    const fs::path link = (r.library_inside ? outside : tag()) / kName;
    build(lib, kGenuine);
    ASSERT_FALSE(HasFatalFailure());
    manifest(lib, lib);
    manifest(link, lib);
    fs::create_symlink(lib, link);
    init();
    PreparedShard *p = overlay_loader_prepare_published(r.announced.c_str());
    EXPECT_EQ(p != nullptr, r.prepared);
    EXPECT_EQ(overlay_loader_commit_published(p), r.prepared ? 1 : 0) << overlay_loader_last_msg();
    EXPECT_EQ(overlay_loader_registered_count(), r.prepared ? 1 : 0);
  }
  fs::remove_all(outside);
}

}  // namespace shard_trust_test
