// Quality tiers: the classification of host descriptions, the offered-tier
// pick, the fingerprint and summary, the probe's text rules, and the preset
// decision with what a save keeps of it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/quality/quality_choice.h"
#include "frontend/quality/quality_probe.h"
#include "frontend/quality/quality_tier.h"
#include "frontend_test_util.h"

namespace {

using QuorvalenV4::UserSettings;
using qv::frontend::quality::quality_cpu_name_from_cpuinfo;

// Builds a host description by value, so table rows and constants can hold one without managing
// memory. An empty name or a zero count means the value is unknown: a row with 0 threads and 0 MB
// still expects the GPU's full tier.
PsxHostInfo host(const char *gpu, const char *cpu, int threads, uint64_t ram_mb, int deck = 0,
                 const char *pci = "") {
  PsxHostInfo h;
  // The struct is cleared first so that a field not assigned below reads as zero instead of
  // leftover stack bytes.
  std::memset(&h, 0, sizeof h);
  // snprintf bounds the copy to the array and terminates it, and the "%s" format keeps a percent
  // sign in a name literal.
  std::snprintf(h.gpu_name, sizeof h.gpu_name, "%s", gpu);
  std::snprintf(h.cpu_name, sizeof h.cpu_name, "%s", cpu);
  std::snprintf(h.gpu_pci_id, sizeof h.gpu_pci_id, "%s", pci);
  h.cpu_threads = threads;
  h.ram_mb = ram_mb;
  h.steam_deck = deck;
  return h;
}

// ---- Classification -----------------------------------------------------------------

TEST(QualityTier, ClassificationTable) {
  // One classification row: a label printed on failure, the host, the expected tier and the exact
  // reason text. Tiers are numbered 0 low, 1 medium, 2 high, 3 ultra; no row here expects 2, so
  // detection is pinned to the other three.
  struct Case {
    const char *what;
    PsxHostInfo host;
    int tier;
    const char *reason;
  };
  // Rows with the same GPU and different counts pin the caps. With an RTX 4070, 4 threads or 4096
  // MB give tier 0 and name the cap in the reason, while 6144 MB stays at 3. The MX450 with 4
  // threads is already tier 0, so its reason names no cap. The last row shows precedence: PCI id
  // 10de:2786 alone gives 3, but behind an unrecognised GPU name it is not consulted and the
  // result is 1.
  const Case kCases[] = {
      {"discrete NVIDIA", host("NVIDIA GeForce RTX 4070", "", 16, 32768), 3, "NVIDIA GPU: Ultra"},
      {"4 threads cap", host("NVIDIA GeForce RTX 4070", "", 4, 32768), 0, "NVIDIA GPU, capped by 4 CPU threads: Low"},
      {"3 threads cap", host("NVIDIA GeForce RTX 4070", "", 3, 32768), 0,
       "NVIDIA GPU, capped by fewer than 4 CPU threads: Low"},
      {"memory cap", host("NVIDIA GeForce RTX 4070", "", 8, 4096), 0,
       "NVIDIA GPU, capped by under 6 GB of memory: Low"},
      {"6 GiB does not cap", host("NVIDIA GeForce RTX 4070", "", 8, 6144), 3, "NVIDIA GPU: Ultra"},
      {"unknown counts never cap", host("NVIDIA GeForce RTX 4070", "", 0, 0), 3, "NVIDIA GPU: Ultra"},
      {"cap on a low GPU", host("NVIDIA GeForce MX450", "", 4, 0), 0, "NVIDIA GPU: Low"},
      {"GeForce MX", host("NVIDIA GeForce MX450", "", 16, 0), 0, "NVIDIA GPU: Low"},
      {"GT 1030", host("GeForce GT 1030", "", 16, 0), 0, "NVIDIA GPU: Low"},
      {"GT 710", host("GeForce GT 710", "", 16, 0), 0, "NVIDIA GPU: Low"},
      {"GTX 1060", host("GeForce GTX 1060", "", 16, 0), 3, "NVIDIA GPU: Ultra"},
      {"Radeon 780M", host("AMD Radeon 780M Graphics", "", 16, 0), 0, "AMD integrated GPU: Low"},
      {"Radeon(TM) Graphics", host("AMD Radeon(TM) Graphics", "", 16, 0), 0, "AMD integrated GPU: Low"},
      {"Radeon(TM) 680M", host("AMD Radeon(TM) 680M", "", 16, 0), 0, "AMD integrated GPU: Low"},
      {"Vega graphics", host("AMD Radeon Vega 8 Graphics", "", 16, 0), 0, "AMD integrated GPU: Low"},
      {"R7 graphics", host("AMD Radeon R7 Graphics", "", 16, 0), 0, "AMD integrated GPU: Low"},
      {"RX 7900 XTX", host("AMD Radeon RX 7900 XTX", "", 16, 0), 3, "AMD Radeon GPU: Ultra"},
      {"RX Vega 56", host("Radeon RX Vega 56", "", 16, 0), 3, "AMD Radeon GPU: Ultra"},
      {"Strix Halo", host("AMD Radeon 8060S Graphics", "", 16, 0), 3, "AMD Strix Halo: Ultra"},
      {"Arc A770", host("Intel(R) Arc(TM) A770 Graphics", "", 16, 0), 3, "Intel Arc GPU: Ultra"},
      {"Arc without model", host("Intel(R) Arc(TM) Graphics", "", 16, 0), 0, "Intel integrated GPU: Low"},
      {"Iris Xe", host("Intel(R) Iris(R) Xe Graphics", "", 16, 0), 0, "Intel integrated GPU: Low"},
      {"Apple M1", host("Apple M1", "", 8, 0), 0, "Apple silicon: Low"},
      {"Apple M2", host("Apple M2", "", 8, 0), 0, "Apple silicon: Low"},
      {"Apple M1 Pro", host("Apple M1 Pro", "", 8, 0), 3, "Apple silicon: Ultra"},
      {"Apple M2 Max", host("Apple M2 Max", "", 8, 0), 3, "Apple silicon: Ultra"},
      {"Apple M3", host("Apple M3", "", 8, 0), 3, "Apple silicon: Ultra"},
      {"Apple M without digit", host("Apple M", "", 8, 0), 1, "unknown GPU: Medium"},
      {"llvmpipe", host("llvmpipe (LLVM 15.0.6, 256 bits)", "", 16, 0), 0, "software rendering: Low"},
      {"Steam Deck GPU name", host("AMD Custom GPU 0405 (vangogh)", "", 8, 16384), 0, "Steam Deck GPU: Low"},
      {"mobile", host("Mali-G78", "", 8, 0), 0, "mobile GPU: Low"},
      {"unknown GPU, Intel CPU", host("Frobnicator 9000", "Intel(R) Core(TM) i7-8700", 12, 0), 0,
       "Intel integrated GPU: Low"},
      {"unknown GPU, AMD CPU", host("Frobnicator 9000", "AMD Ryzen 7 5800X 8-Core Processor", 16, 0), 3,
       "AMD Radeon GPU: Ultra"},
      {"unknown everything", host("Frobnicator 9000", "Mystery CPU", 16, 0), 1, "unknown GPU: Medium"},
      {"no GPU, Intel CPU", host("", "Intel(R) Core(TM) i7-8700", 12, 0), 0, "Intel integrated GPU: Low"},
      {"Steam Deck flag", host("NVIDIA GeForce RTX 4090", "", 16, 16384, 1), 0, "Steam Deck: Low"},
      {"Steam Deck APU", host("", "AMD Custom APU 0405", 8, 16384), 0, "Steam Deck: Low"},
      {"PCI NVIDIA", host("", "", 16, 0, 0, "10de:2786"), 3, "NVIDIA GPU (PCI id): Ultra"},
      {"PCI Arc", host("", "", 16, 0, 0, "8086:56a0"), 3, "Intel Arc GPU (PCI id): Ultra"},
      {"PCI Battlemage", host("", "", 16, 0, 0, "8086:e20b"), 3, "Intel Arc GPU (PCI id): Ultra"},
      {"PCI Intel", host("", "", 16, 0, 0, "8086:9a49"), 0, "Intel integrated GPU (PCI id): Low"},
      {"PCI Steam Deck", host("", "", 16, 0, 0, "1002:163f"), 0, "Steam Deck GPU (PCI id): Low"},
      {"PCI other AMD", host("", "", 16, 0, 0, "1002:744c"), 1, "unknown GPU: Medium"},
      {"PCI unparsable", host("", "", 16, 0, 0, "garbage"), 1, "unknown GPU: Medium"},
      {"PCI ignored behind a name", host("Frobnicator", "", 16, 0, 0, "10de:2786"), 1, "unknown GPU: Medium"},
  };
  // The reason is compared as a whole string, so rewording a label or a cap in the classifier
  // means changing the matching rows too.
  for (const Case &c : kCases) {
    char reason[192];
    EXPECT_EQ(psx_quality_classify(&c.host, reason, sizeof reason), c.tier) << c.what;
    EXPECT_STREQ(reason, c.reason) << c.what;
  }
  // A null host is treated as an unknown GPU rather than as an error: medium, with the reason
  // still written.
  char reason[192];
  EXPECT_EQ(psx_quality_classify(nullptr, reason, sizeof reason), 1);
  EXPECT_STREQ(reason, "unknown GPU: Medium");
  // Eight bytes hold seven characters and the terminator, so "NVIDIA GPU: Ultra" is cut after the
  // space. The tier does not depend on how much of the reason fits, nor on a buffer being given at
  // all.
  char small[8];
  const PsxHostInfo h = host("NVIDIA GeForce RTX 4070", "", 16, 0);
  EXPECT_EQ(psx_quality_classify(&h, small, sizeof small), 3);
  EXPECT_STREQ(small, "NVIDIA ");
  EXPECT_EQ(psx_quality_classify(&h, nullptr, 0), 3);
}

// gpu_tier reports no match with -1 and writes the label on a match, so a caller may preset a
// fallback label. The names passed here are already lower case. "apple m0 max" has the right shape
// and a known suffix, but the digit 0 does not count as a model.
TEST(QualityTier, GpuTierLeavesTheLabelAloneWhenUnrecognised) {
  const char *label = "untouched";
  EXPECT_EQ(gpu_tier("frobnicator", &label), -1);
  EXPECT_STREQ(label, "untouched");
  EXPECT_EQ(gpu_tier("apple m0 max", &label), -1);
  EXPECT_EQ(gpu_tier("geforce rtx 3080", &label), 3);
  EXPECT_STREQ(label, "NVIDIA GPU");
}

// Name lookup ignores case but otherwise needs an exact match: "ultra " with its trailing space is
// rejected. Custom is a valid name with number 4, although it is not a tier that can be offered.
TEST(QualityTier, NamesAndOfferedPick) {
  EXPECT_EQ(psx_quality_from_name("Ultra"), 3);
  EXPECT_EQ(psx_quality_from_name("ULTRA"), 3);
  EXPECT_EQ(psx_quality_from_name("ultra "), -1);
  EXPECT_EQ(psx_quality_from_name("Custom"), 4);
  EXPECT_EQ(psx_quality_from_name(""), -1);
  EXPECT_EQ(psx_quality_from_name(nullptr), -1);
  EXPECT_STREQ(psx_quality_name(0), "low");
  EXPECT_EQ(psx_quality_name(5), nullptr);

  // Bit n of the mask offers tier n; picked is -1 when none of bits 0 to 3 is set.
  struct Case {
    int wanted;
    uint32_t mask;
    int picked;
  };
  // The pick is the highest offered tier at or below the wanted one, and the lowest above it when
  // there is none. Wanted 2 from 0x9 (bits 0 and 3) gives 0 although 3 is closer; wanted 1 from
  // 0xC (bits 2 and 3) has nothing below and gives 2. Wanted values outside the range still pick,
  // as -5 and 9 show, and bit 4 does not count as a tier.
  const Case kCases[] = {{3, 0x3, 1},  {0, 0x8, 3},  {-5, 0x1, 0},  {2, 0x10, -1}, {2, 0xB, 1},
                         {1, 0xC, 2},  {9, 0x2, 1},  {2, 0x9, 0},   {0, 0x0, -1},  {1, 0x1F, 1}};
  for (const Case &c : kCases)
    EXPECT_EQ(psx_quality_pick_offered(c.wanted, c.mask), c.picked) << c.wanted << " from " << c.mask;
}

// FNV-1a the long way, for the fingerprint's reference.
std::string reference_fingerprint(const std::string &cpu, const std::string &second, const std::string &numbers) {
  // The 64-bit FNV-1a offset basis. The whole string is hashed in one running state, so the order
  // of the parts matters.
  uint64_t h = 0xCBF29CE484222325ull;
  auto feed = [&](const std::string &s) {
    // Bytes are taken as unsigned char: a plain char above 0x7F could be negative, and widening it
    // would flip the upper bits of the hash. The XOR comes before the multiplication, which is
    // what separates FNV-1a from FNV-1.
    for (unsigned char b : s) h = (h ^ b) * 0x100000001B3ull;
  };
  feed(cpu);
  // The separator is XORed in without the multiplication, so it is not the same as feeding a 0xFF
  // byte. Without a second part both separators are left out and the CPU name runs straight into
  // the numbers. Any change to this layout gives a different fingerprint for the same machine.
  if (!second.empty()) {
    h ^= 0xFF;
    feed(second);
    h ^= 0xFF;
  }
  feed(numbers);
  // This closing XOR is applied in both layouts, with or without a second part.
  h ^= 0xFF;
  char out[17];
  // Sixteen zero-padded hex digits and the terminator fill the 17 bytes exactly. The cast makes
  // the argument match %llx on platforms where uint64_t is unsigned long.
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// The fingerprint is checked against the independent reference above; the numbers part reads
// threads/GB/deck flag, so "8/16/0" is 8 threads, 16 GB and no Steam Deck.
TEST(QualityTier, FingerprintAndSummary) {
  char a[17], b[17];
  PsxHostInfo one = host("GPU X", "CPU Y", 8, 16000, 0, "10de:1");
  PsxHostInfo two = host("GPU X", "CPU Y", 8, 16000, 0, "8086:2");
  psx_quality_fingerprint(&one, a);
  psx_quality_fingerprint(&two, b);
  EXPECT_STREQ(a, b) << "the PCI id does not count beside a GPU name";
  EXPECT_EQ(std::string(a), reference_fingerprint("CPU Y", "GPU X", "8/16/0"));  // 16000 MiB rounds to 16 GB

  // With neither a GPU name nor a PCI id the second part is empty, which takes the layout without
  // separators. Unknown memory goes in as 0.
  PsxHostInfo bare = host("", "CPU Y", 4, 0);
  psx_quality_fingerprint(&bare, a);
  EXPECT_EQ(std::string(a), reference_fingerprint("CPU Y", "", "4/0/0"));
  // Once the GPU name is empty the PCI id takes its place as the second part, and the deck flag
  // shows up as the last number.
  PsxHostInfo by_pci = host("", "CPU Y", 4, 0, 1, "10de:1");
  psx_quality_fingerprint(&by_pci, a);
  EXPECT_EQ(std::string(a), reference_fingerprint("CPU Y", "10de:1", "4/0/1"));

  char text[256];
  PsxHostInfo full = host("NVIDIA GeForce RTX 4070", "AMD Ryzen 7", 16, 32768);
  psx_quality_summary(&full, text, sizeof text);
  // \xC2\xB7 is the UTF-8 middle dot. The space after it also ends the hex escape; directly before
  // "AMD" the escape would swallow the letter A as another hex digit.
  EXPECT_STREQ(text, "NVIDIA GeForce RTX 4070 \xC2\xB7 AMD Ryzen 7 \xC2\xB7 16 threads \xC2\xB7 32 GB");
  // Missing parts are handled differently: an empty GPU name becomes "Steam Deck" when the flag is
  // set, an empty CPU name becomes "Unknown CPU", and unknown memory is dropped from the line.
  PsxHostInfo deck = host("", "", 8, 0, 1);
  psx_quality_summary(&deck, text, sizeof text);
  EXPECT_STREQ(text, "Steam Deck \xC2\xB7 Unknown CPU \xC2\xB7 8 threads");
  // Identical GPU and CPU names are printed once. 1536 MB is 1.5 GB and rounds up to 2.
  PsxHostInfo same = host("APU", "APU", 8, 1536);
  psx_quality_summary(&same, text, sizeof text);
  EXPECT_STREQ(text, "APU \xC2\xB7 8 threads \xC2\xB7 2 GB");
}

// ---- Probe text rules ---------------------------------------------------------------------

TEST(QualityProbe, TextRules) {
  char out[128];
  quality_trim_into(" \tIntel(R) Core(TM) i7  \n", out, sizeof out);
  EXPECT_STREQ(out, "Intel(R) Core(TM) i7");
  // Trimming is not symmetric: a leading tab is removed, as above, but at the end spaces and line
  // breaks go and a tab stops the trimming.
  quality_trim_into("name\t \r\n", out, sizeof out);
  EXPECT_STREQ(out, "name\t");
  quality_trim_into("     ", out, sizeof out);
  EXPECT_STREQ(out, "");
  // Five bytes leave room for four characters and the terminator.
  char small[5];
  quality_trim_into("llvmpipe (LLVM)", small, sizeof small);
  EXPECT_STREQ(small, "llvm");

  // The "model" line stands before "model name" and must not be taken for it. The first
  // processor's name wins over the second one's, and the spaces around the value are trimmed.
  const std::string cpuinfo =
      "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel\t\t: 1\nmodel name\t:  AMD EPYC 7B13  \nflags\t: x\n"
      "processor\t: 1\nmodel name\t: other\n";
  EXPECT_EQ(quality_cpu_name_from_cpuinfo(cpuinfo), "AMD EPYC 7B13");
  // Text without a "model name" line, as some ARM systems report, yields an empty name, which the
  // rest of the code treats as unknown.
  EXPECT_EQ(quality_cpu_name_from_cpuinfo("processor : 0\nHardware : BCM2835\n"), "");
  // A name of 200 characters is cut to 127, so the result fits a 128-byte field with its
  // terminator.
  EXPECT_EQ(quality_cpu_name_from_cpuinfo("model name: " + std::string(200, 'x') + "\n").size(), 127u);

  // The flag is an exact match on "1"; other truthy spellings such as "true" do not count, and an
  // unset variable is a plain 0.
  EXPECT_EQ(quality_steam_deck_from_env("1"), 1);
  EXPECT_EQ(quality_steam_deck_from_env("0"), 0);
  EXPECT_EQ(quality_steam_deck_from_env("true"), 0);
  EXPECT_EQ(quality_steam_deck_from_env(nullptr), 0);
}

TEST(QualityProbe, RendererProbeRefusesWithoutADisplayDriver) {
  qvtest::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  char text[64] = "x";
  EXPECT_EQ(quality_gl_probe(text, sizeof text), 0);
  EXPECT_EQ(psx_quality_probe_gl_renderer(nullptr, 0), 0);
  // The video subsystem is down here: the probe itself refuses and empties the buffer.
  EXPECT_EQ(psx_quality_probe_gl_renderer(text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

TEST(QualityProbe, RendererProbeNamesTheDrawingGpuAndLeavesVideoAsItFoundIt) {
  // A machine without a display skips here instead of failing, since the rest needs a real OpenGL
  // context.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  qvtest::ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  // Video has to be down at this point, otherwise the later check that the probe shut it down
  // again would prove nothing.
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  char text[128] = "x";
  if (!quality_gl_probe(text, sizeof text)) GTEST_SKIP() << "no OpenGL 3.2 core context on this display";
  EXPECT_NE(text[0], ' ');
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the probe brings video down again";

  // With video already up and a context current, that context is current again afterwards.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  // SDL creates a GL context only for a window made with the OPENGL flag; the hidden flag keeps
  // the test from showing anything on screen.
  SDL_Window *w = SDL_CreateWindow("caller", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr);
  SDL_GLContext c = SDL_GL_CreateContext(w);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(SDL_GL_MakeCurrent(w, c), 0);
  // The probe has to make a context of its own current to ask for the renderer name. The two
  // checks after it compare with the caller's handles, because a caller whose context was silently
  // swapped would draw into the wrong one.
  EXPECT_EQ(quality_gl_probe(text, sizeof text), 1);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), c);
  EXPECT_EQ(SDL_GL_GetCurrentWindow(), w);
  // The context goes before its window, and SDL_QuitSubSystem balances the SDL_InitSubSystem call
  // above, since SDL counts these per subsystem.
  SDL_GL_DeleteContext(c);
  SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---- The decision ------------------------------------------------------------------------

constexpr uint32_t kAllTiers = 0xF;
// No cap applies to this host, so plain detection gives 3. The decision tests store other presets
// against it, which makes it visible whether a tier came from detection or from the settings.
const PsxHostInfo kUltraHost = host("NVIDIA GeForce RTX 4070", "AMD Ryzen 9", 16, 32768);

// Returns the fingerprint as a string, so it can be stored in settings and compared directly.
std::string fingerprint_of(PsxHostInfo h) {
  char fp[17];
  psx_quality_fingerprint(&h, fp);
  return fp;
}

// Builds settings as if read from disk. A null argument leaves the key unset, which is not the
// same as present and empty: the has_ flag stays at its default and the decision sees the key as
// missing.
UserSettings stored(const char *preset, const char *hardware, const char *base = nullptr,
                    const char *detected = nullptr) {
  UserSettings s;
  // The comma operator keeps the flag and the value together as one statement under the if; a
  // semicolon in its place would make the second assignment unconditional.
  if (preset) s.has_quality_preset = true, s.quality_preset = preset;
  if (hardware) s.has_quality_hardware = true, s.quality_hardware = hardware;
  if (base) s.has_quality_base = true, s.quality_base = base;
  if (detected) s.has_quality_detected = true, s.quality_detected = detected;
  return s;
}

// Returns a fake renderer probe that reports success with the given name and counts its calls. The
// name and the counter are captured as pointers, so both must outlive the returned function.
psxq::RendererProbe probe_naming(const char *name, int *calls) {
  return [name, calls](char *text, size_t size) {
    ++*calls;
    std::snprintf(text, size, "%s", name);
    return 1;
  };
}

// The arguments to decide after the host are the PSX_QUALITY text, the redetect request, the
// renderer probe and the headless flag. Each block reassigns d from scratch, so the cases do not
// depend on each other.
TEST(QualityDecision, StartUpRules) {
  // Storing this value stands for settings written on the same machine; any other string stands
  // for changed hardware.
  const std::string match = fingerprint_of(kUltraHost);
  int calls = 0;
  const psxq::RendererProbe none;

  // A game without presets: nothing at all.
  psxq::Decision d = psxq::decide(0x10, UserSettings{}, kUltraHost, nullptr, false, none, false);
  // Mask 0x10 has no bit for tiers 0 to 3, so no preset can apply and the tier is -1. Recording
  // such a decision must leave the settings exactly as they were.
  EXPECT_EQ(d.tier, -1);
  EXPECT_TRUE(d.hardware.empty());
  UserSettings untouched;
  psxq::record(untouched, d);
  EXPECT_EQ(untouched, UserSettings{});

  // First run without the renderer probe: detected, applied, not persisted.
  d = psxq::decide(kAllTiers, UserSettings{}, kUltraHost, nullptr, false, none, false);
  EXPECT_TRUE(d.detected_now);
  EXPECT_EQ(d.tier, 3);
  EXPECT_FALSE(d.persist);
  EXPECT_EQ(d.reason, "NVIDIA GPU: Ultra");
  EXPECT_EQ(d.hardware, match);

  // First run with the probe: its name replaces the GPU name, and it persists.
  d = psxq::decide(kAllTiers, UserSettings{}, kUltraHost, nullptr, false, probe_naming("llvmpipe (LLVM)", &calls),
                   false);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(d.gl_probe_used);
  EXPECT_TRUE(d.persist);
  // The host still says RTX 4070, which alone would give 3; the probed name decides, because it
  // names what really draws.
  EXPECT_EQ(d.tier, 0);
  EXPECT_EQ(d.reason, "software rendering: Low");
  // A fingerprint taken after the probe would contain "llvmpipe" in place of the GPU name and
  // would no longer equal the one computed from the plain host, so the stored value would look
  // like other hardware.
  EXPECT_EQ(d.hardware, match) << "the fingerprint is taken before the probe";
  EXPECT_NE(d.summary.find("llvmpipe"), std::string::npos) << "the summary after it";

  // Stored high, matching, mask low+medium+ultra: the nearest lower, persisted.
  d = psxq::decide(0xB, stored("high", match.c_str()), kUltraHost, nullptr, false, none, false);
  // High is tier 2 and 0xB offers 0, 1 and 3, so the pick goes down to 1. The base follows the
  // tier, and the result persists because it differs from what was stored.
  EXPECT_EQ(d.tier, 1);
  EXPECT_EQ(d.base, 1);
  EXPECT_TRUE(d.persist);
  EXPECT_FALSE(d.detected_now);

  // Stored custom on other hardware: kept, no detection; with redetect: detection.
  d = psxq::decide(kAllTiers, stored("custom", "0000000000000000", "medium"), kUltraHost, nullptr, false, none,
                   false);
  EXPECT_EQ(d.tier, 4);
  EXPECT_EQ(d.base, 1);
  EXPECT_TRUE(d.custom_new_hardware);
  EXPECT_FALSE(d.detected_now);
  // The same settings with redetect set: the request overrides even a custom choice, and the host
  // gives 3.
  d = psxq::decide(kAllTiers, stored("custom", "0000000000000000", "medium"), kUltraHost, nullptr, true, none, false);
  EXPECT_EQ(d.tier, 3);
  EXPECT_TRUE(d.detected_now);

  // Custom bases: stored base, else the detected tier (outside 0..3 becomes 3), else ultra.
  struct BaseCase {
    // A null base or detected value means that the key is missing from the settings.
    const char *base, *detected;
    uint32_t mask;
    int expect;
  };
  // The result still goes through the offered pick. With nothing stored the base starts at 3, and
  // mask 0x3 brings it down to 1. A stored base of "custom" is not a tier, so it is passed over
  // and the detected "high" gives 2.
  const BaseCase kBases[] = {{"low", "ultra", kAllTiers, 0}, {nullptr, "medium", kAllTiers, 1},
                             {nullptr, "custom", kAllTiers, 3}, {nullptr, nullptr, kAllTiers, 3},
                             {"custom", "high", kAllTiers, 2},  {nullptr, nullptr, 0x3, 1}};
  for (const BaseCase &c : kBases) {
    d = psxq::decide(c.mask, stored("custom", match.c_str(), c.base, c.detected), kUltraHost, nullptr, false, none,
                     false);
    EXPECT_EQ(d.tier, 4);
    EXPECT_EQ(d.base, c.expect) << (c.base ? c.base : "-") << "/" << (c.detected ? c.detected : "-");
    EXPECT_FALSE(d.custom_new_hardware);
  }

  // Hardware stored without a preset: detection runs.
  d = psxq::decide(kAllTiers, stored(nullptr, match.c_str()), kUltraHost, nullptr, false, none, false);
  // A matching fingerprint does not suppress detection by itself; the missing preset is what
  // triggers it.
  EXPECT_TRUE(d.detected_now);

  // Headless: deferred; a stored preset still applies, nothing is detected.
  d = psxq::decide(kAllTiers, UserSettings{}, kUltraHost, nullptr, false, none, true);
  EXPECT_TRUE(d.deferred);
  EXPECT_EQ(d.tier, -1);
  // "ffff" does not match this host, which outside headless mode would count as changed hardware;
  // here the stored medium is applied as it is.
  d = psxq::decide(kAllTiers, stored("medium", "ffff", nullptr, "ultra"), kUltraHost, nullptr, false, none, true);
  EXPECT_TRUE(d.deferred);
  EXPECT_EQ(d.tier, 1);
  EXPECT_EQ(d.detected, 3) << "the stored detection is reported";

  // PSX_QUALITY: a tier 0..3 overrides for this run; custom is ignored.
  d = psxq::decide(0x7, stored("low", match.c_str()), kUltraHost, "ultra", false, none, false);
  // Ultra is not in mask 0x7, so the override is brought down to 2 like any other wanted tier. It
  // is not persisted, so the stored low is back in force on a run without the variable.
  EXPECT_EQ(d.tier, 2);
  EXPECT_TRUE(d.from_env);
  EXPECT_FALSE(d.persist);
  d = psxq::decide(kAllTiers, stored("low", match.c_str()), kUltraHost, "custom", false, none, false);
  EXPECT_EQ(d.tier, 0);
  EXPECT_FALSE(d.from_env);
}

TEST(QualityDecision, RecordWritesTheQualityKeys) {
  psxq::Decision d;
  d.tier = 4;
  d.base = 2;
  d.detected = 3;
  d.hardware = "0123456789abcdef";
  // The settings start without a fingerprint, so the first record writes one even though nothing
  // was detected in this decision.
  UserSettings s;
  psxq::record(s, d);
  EXPECT_EQ(s.quality_preset, "custom");
  EXPECT_EQ(s.quality_base, "high");
  EXPECT_EQ(s.quality_detected, "ultra");
  EXPECT_EQ(s.quality_hardware, "0123456789abcdef");
  // An earlier fingerprint stays unless this decision detected.
  s.quality_hardware = "older";
  psxq::record(s, d);
  EXPECT_EQ(s.quality_hardware, "older");
  // Detection is what ties a preset to the machine, so from here on the fingerprint has to be
  // replaced along with it.
  d.detected_now = true;
  psxq::record(s, d);
  EXPECT_EQ(s.quality_hardware, "0123456789abcdef");
}

TEST(QualityDecision, MaskCopyAndGovernedKeys) {
  QuorvalenV4::GameConfig cfg;
  // The third member of each preset lists the keys it governs. "extreme" is not a known tier name:
  // its key still joins the governed ones, but it adds no bit to the mask.
  cfg.quality_presets.push_back({"low", {}, {"antialiasing", "fmv_filter"}});
  cfg.quality_presets.push_back({"ultra", {}, {"fmv_filter", "render_thread"}});
  cfg.quality_presets.push_back({"extreme", {}, {"bloom"}});
  // The keys form a union in order of first appearance, so fmv_filter, named by two presets, is
  // listed once. Mask 0x9 is bit 0 for low and bit 3 for ultra.
  EXPECT_EQ(psxq::governed_keys(cfg), (std::vector<std::string>{"antialiasing", "fmv_filter", "render_thread", "bloom"}));
  EXPECT_EQ(psxq::offered_mask(cfg), 0x9u);

  UserSettings s;
  s.has_internal_resolution = s.has_supersampling = s.has_antialiasing = s.has_vsync = true;
  // Masking clears the has_ flag, so the setting counts as not given by the player. vsync is not
  // in the list and keeps its flag.
  psxq::mask_user_settings(s, {"supersampling", "antialiasing", "bloom"});
  EXPECT_FALSE(s.has_internal_resolution) << "supersampling masks the pair";
  EXPECT_FALSE(s.has_supersampling);
  EXPECT_FALSE(s.has_antialiasing);
  EXPECT_TRUE(s.has_vsync);

  UserSettings src, dst;
  src.has_internal_resolution = true;
  src.internal_resolution = 1080;
  src.has_supersampling = true;
  src.supersampling = 5;
  src.has_frame_interpolation_fps = true;
  src.frame_interpolation_fps = 120;
  dst.has_antialiasing = true;
  dst.antialiasing = false;
  // Internal resolution and supersampling travel as a pair: naming one of them copies both, which
  // is why dst ends up with supersampling 5.
  psxq::copy_key(dst, src, "internal_resolution");
  psxq::copy_key(dst, src, "frame_interpolation_fps");
  // The source has no antialiasing set, so the copy clears the flag in dst and brings back the
  // source's default value, true.
  psxq::copy_key(dst, src, "antialiasing");
  psxq::copy_key(dst, src, "unknown_key");
  EXPECT_EQ(dst.internal_resolution, 1080);
  EXPECT_EQ(dst.supersampling, 5);
  EXPECT_TRUE(dst.has_supersampling);
  EXPECT_EQ(dst.frame_interpolation_fps, 120);
  EXPECT_FALSE(dst.has_antialiasing) << "the unset state is copied too";
  EXPECT_TRUE(dst.antialiasing);
}

// settle_save takes the settings about to be written, the ones on disk, the decision, the kind of
// edit and the picked tier. It may change both the settings and the decision, and returns whether
// a preset change should be announced.
TEST(QualityDecision, SettleSave) {
  const std::vector<std::string> keys = {"antialiasing", "render_thread"};
  // The disk holds antialiasing off and no render_thread, while the settings to save have both on.
  // Whichever side wins for a governed key is therefore visible in the result.
  UserSettings disk = stored("high", "aaaa", "high", "ultra");
  disk.has_antialiasing = true;
  disk.antialiasing = false;
  auto to_save = [] {
    UserSettings s;
    s.has_antialiasing = true;
    s.antialiasing = true;
    s.has_render_thread = true;
    s.render_thread = true;
    return s;
  };
  // The fingerprint "bbbb" differs from the "aaaa" on disk, so the checks can tell a kept
  // fingerprint from a rewritten one.
  auto decision = [](int tier, int base) {
    psxq::Decision d;
    d.tier = tier;
    d.base = base;
    d.detected = 3;
    d.hardware = "bbbb";
    return d;
  };

  // No decision: nothing changes.
  UserSettings s = to_save();
  psxq::Decision d;
  EXPECT_FALSE(psxq::settle_save(s, disk, d, psxq::kEditCustom, -1, keys));
  EXPECT_EQ(s, to_save());

  // PSX_QUALITY run: stored values and keys kept.
  d = decision(1, 1);
  // Even an explicit preset pick is not stored in such a run. render_thread ends up unset because
  // the disk never had it: the missing state is restored as well as values.
  d.from_env = true;
  s = to_save();
  EXPECT_FALSE(psxq::settle_save(s, disk, d, psxq::kEditPreset, 0, keys));
  EXPECT_FALSE(s.antialiasing);
  EXPECT_FALSE(s.has_render_thread);
  EXPECT_EQ(s.quality_preset, "high");

  // A preset picked: announced when it differs; governed values from disk.
  d = decision(2, 2);
  s = to_save();
  // The decision moves from 2 to 0 along with the settings, so later calls see the new preset as
  // the one in force.
  EXPECT_TRUE(psxq::settle_save(s, disk, d, psxq::kEditPreset, 0, keys));
  EXPECT_EQ(d.tier, 0);
  EXPECT_EQ(s.quality_preset, "low");
  EXPECT_EQ(s.quality_base, "low");
  EXPECT_EQ(s.quality_hardware, "aaaa");
  EXPECT_FALSE(s.antialiasing);
  // Picking the preset that is already in force is no change and is not announced.
  d = decision(0, 0);
  s = to_save();
  EXPECT_FALSE(psxq::settle_save(s, disk, d, psxq::kEditPreset, 0, keys));

  // A custom edit: the player's values are saved, Custom announced once.
  d = decision(2, 2);
  s = to_save();
  EXPECT_TRUE(psxq::settle_save(s, disk, d, psxq::kEditCustom, -1, keys));
  EXPECT_EQ(d.tier, 4);
  EXPECT_EQ(s.quality_preset, "custom");
  // The base keeps the tier that was in force before the edit, here 2, so Custom remembers which
  // preset it grew out of.
  EXPECT_EQ(s.quality_base, "high");
  EXPECT_TRUE(s.antialiasing);
  EXPECT_TRUE(s.render_thread);
  // d is reused on purpose: the call above set it to tier 4, and the silence of this second save
  // depends on that.
  s = to_save();
  EXPECT_FALSE(psxq::settle_save(s, disk, d, psxq::kEditCustom, -1, keys));

  // Nothing edited under a preset: stored values kept, recorded only when persisting.
  d = decision(1, 1);
  // The decision says medium but is not marked to persist, so the stored "high" stays; with
  // persist set, the same save writes "medium".
  s = to_save();
  EXPECT_FALSE(psxq::settle_save(s, disk, d, psxq::kEditNone, -1, keys));
  EXPECT_EQ(s.quality_preset, "high");
  EXPECT_FALSE(s.antialiasing);
  d.persist = true;
  s = to_save();
  psxq::settle_save(s, disk, d, psxq::kEditNone, -1, keys);
  EXPECT_EQ(s.quality_preset, "medium");
}

TEST(QualityDecision, LauncherChoices) {
  const std::vector<std::string> keys = {"dynamic_resolution", "internal_resolution", "dynamic_resolution_min",
                                         "antialiasing"};
  // Rows::v is indexed by launcher row: 2 is antialiasing as a factor, 3 dynamic resolution, 4 its
  // minimum height.
  psxq::Rows high;
  high.v[2] = 2;
  high.v[3] = 1;
  high.v[4] = 720;
  // Supplies the launcher rows of a preset and reports false for one that has none. Here that is
  // every tier but high, which gives the cases without rows.
  const psxq::PresetRows rows_of = [&](int tier, psxq::Rows *r) {
    if (tier != 2) return false;
    *r = high;
    return true;
  };
  psxq::Rows same = high;
  same.v[3] = 7;  // on/off row: 7 is "on" as 1 is
  same.v[0] = 3;  // not governed
  psxq::Rows edited = high;
  edited.v[4] = 1080;

  // Selections are one above the tier: 0 is nothing, 1 to 4 are low to ultra, 5 is custom;
  // base_selection counts the same way. In the result, kind 0 is no change, 1 a custom edit and 2
  // a preset pick, with picked holding the tier.
  struct Case {
    const char *what;
    int selection, base_selection;
    psxq::Rows rows;
    int tier, stored_base;
    int kind, picked;
    bool custom;
    int base;
    bool base_changed;
  };
  // Under a preset, custom rows equal to the base preset on the governed keys collapse to that
  // preset: base selection 3 is tier 2, so the "same" rows pick 2. Once custom is in force (tier
  // 4) equal rows do not collapse; there only the base counts, and moving it from 1 to 2 is an
  // edit while 2 to 2 is not.
  const Case kCases[] = {
      {"nothing selected", 0, 0, high, 1, 1, 0, -1, false, -1, false},
      {"out of range", 6, 0, high, 1, 1, 0, -1, false, -1, false},
      {"the preset in force", 2, 0, high, 1, 1, 0, -1, false, -1, false},
      {"another preset", 4, 0, high, 1, 1, 2, 3, false, -1, false},
      {"custom without rows", 5, 1, high, 1, 1, 1, -1, false, -1, false},
      {"custom without rows, already custom", 5, 1, high, 4, 1, 0, -1, false, -1, false},
      {"custom base change", 5, 3, high, 4, 1, 1, -1, true, 2, true},
      {"custom same base", 5, 3, high, 4, 2, 0, -1, true, 2, false},
      {"custom values equal a preset", 5, 3, same, 1, 1, 2, 2, false, -1, false},
      {"custom equal to the preset in force", 5, 3, same, 2, 2, 0, -1, false, -1, false},
      {"custom edited", 5, 3, edited, 2, 2, 1, -1, true, 2, false},
  };
  for (const Case &c : kCases) {
    const psxq::LauncherChoice r =
        psxq::classify_launcher(c.selection, c.base_selection, c.rows, c.tier, c.stored_base, keys, rows_of);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_EQ(r.tier, c.picked) << c.what;
    EXPECT_EQ(r.custom, c.custom) << c.what;
    EXPECT_EQ(r.base, c.base) << c.what;
    EXPECT_EQ(r.base_changed, c.base_changed) << c.what;
  }

  EXPECT_TRUE(psxq::row_differs("dynamic_resolution_min", high, edited));
  EXPECT_FALSE(psxq::row_differs("dynamic_resolution", high, same));
  psxq::Rows eight = high;
  eight.v[2] = 8;
  EXPECT_TRUE(psxq::row_differs("antialiasing", high, eight)) << "antialiasing is a factor, 8x is not 2x";
  // internal_resolution has no launcher row, so it can never differ, whatever the rows hold.
  EXPECT_FALSE(psxq::row_differs("internal_resolution", high, edited));
  int out = -1;
  auto differs = [&](const std::string &k) { return psxq::row_differs(k, high, edited); };
  auto equal = [](const std::string &) { return false; };
  // The second argument is the base tier and the third the one in force. Equal values stay custom
  // when custom is already in force; otherwise they mean the base preset itself, which is no
  // change for 2 under 2 and a pick of 3 under 2.
  EXPECT_EQ(psxq::launcher_custom_edit(keys, 1, 4, equal, &out), 1);
  EXPECT_EQ(psxq::launcher_custom_edit(keys, 1, 2, differs, &out), 1);
  EXPECT_EQ(psxq::launcher_custom_edit(keys, 2, 2, equal, &out), 0);
  EXPECT_EQ(psxq::launcher_custom_edit(keys, 3, 2, equal, &out), 2);
  EXPECT_EQ(out, 3);

  // Before anything is recorded, seed hands the fresh rows back unchanged.
  psxq::MenuSelection m;
  psxq::Rows fresh;
  fresh.v[5] = 9;
  EXPECT_EQ(m.seed(fresh), fresh);
  // Recording compares the chosen rows with the shown ones and sets one bit for each row that
  // differs; 1080 against 720 sets bit 4. Seeding later overlays just those rows, so row 5 still
  // follows the fresh value.
  m.record(edited, high);
  EXPECT_EQ(m.changed, 1u << 4);
  const psxq::Rows seeded = m.seed(fresh);
  EXPECT_EQ(seeded.v[4], 1080);
  EXPECT_EQ(seeded.v[5], 9);
}

TEST(QualityDecision, RowsAndLiveEdits) {
  QuorvalenV4::RuntimeConfig rt;
  rt.texture_filtering = 3;
  rt.fmv_filter = 2;
  rt.dynamic_resolution = false;
  rt.dynamic_resolution_min = 720;
  rt.frame_interpolation_fps = 120;
  // The last four arguments are two pairs of flag and value, for dynamic resolution and its
  // minimum. With the flags false, the runtime config supplies off and 720.
  psxq::Rows r = psxq::rows_from_runtime(rt, false, 0, false, 0);
  EXPECT_EQ(r.v[0], 3);
  EXPECT_EQ(r.v[1], 3);
  EXPECT_EQ(r.v[2], 2) << "antialiasing on, as the launcher shows it (a factor)";
  EXPECT_EQ(r.v[3], 0);
  EXPECT_EQ(r.v[4], 720);
  EXPECT_EQ(r.v[11], 120);
  rt.fmv_filter = 9;
  // With the flags true, the passed 1 and 1440 win although rt still holds false and 720. An
  // fmv_filter of 9 is not passed through but shown as 1, whereas 2 was shown as 3.
  r = psxq::rows_from_runtime(rt, true, 1, true, 1440);
  EXPECT_EQ(r.v[1], 1);
  EXPECT_EQ(r.v[3], 1);
  EXPECT_EQ(r.v[4], 1440);

  PsxHostVideoSettings a{}, b{};
  // One changed field, two key lists: the change counts as an edit only when a governed key covers
  // it, and internal_resolution covers supersampling as its pair partner.
  b.supersampling = 2000;
  EXPECT_EQ(psxq::live_edit(a, b, {"antialiasing"}), 0);
  EXPECT_EQ(psxq::live_edit(a, b, {"antialiasing", "internal_resolution"}), 1);
  // Starting again from a removes the supersampling difference, so the next result can come from
  // fmv_filter alone.
  b = a;
  b.fmv_filter = 2;
  EXPECT_EQ(psxq::live_edit(a, b, {"geometry_correction", "fmv_filter"}), 1);
}

// The launcher's rows are the preset keys the player may edit, in this order.
TEST(QualityDecision, TheRowsOfTheEditableKeys) {
  // The position in this array is the row number and so the index into Rows::v. Moving a key here
  // or in key_row shifts what the literal indices in the tests above refer to.
  const char *const kRowKeys[psxq::kRowCount] = {
      "texture_filtering",   "fmv_filter",          "antialiasing",          "dynamic_resolution",
      "dynamic_resolution_min", "frame_generation", "render_thread",         "present_thread",
      "geometry_correction", "perspective_texturing", "frame_interpolation", "frame_interpolation_fps"};
  for (int n = 0; n < psxq::kRowCount; ++n) {
    EXPECT_EQ(psxq::key_row(kRowKeys[n]), n) << kRowKeys[n];
    EXPECT_TRUE(psxq::key_player_editable(kRowKeys[n])) << kRowKeys[n];
  }
  // Having no row is not the same as being ungoverned: the resolution pair gives -1 here and still
  // takes part in masking, saving and live edits.
  for (const char *key : {"supersample", "bloom", "internal_resolution", "supersampling", "renderer", ""})
    EXPECT_EQ(psxq::key_row(key), -1) << key;
}

// A preset key the player may not edit is governed all the same: while a
// preset is in force the stored value is masked, a save keeps the stored
// one, and a live change of it is an edit.
// The governed keys the decision knows are the launcher's twelve rows and
// the resolution pair; any other key a preset names ("supersample",
// "bloom") is carried, but masks nothing of settings.toml, keeps nothing on
// save and is no player edit.
TEST(QualityDecision, APresetKeyOutsideTheFourteenIsCarriedWithoutEffect) {
  // "supersample" and "supersampling" are different keys with different fields; the first is
  // merely carried, the second belongs to the resolution pair.
  UserSettings s;
  s.has_supersample = true;
  s.supersample = 2000;
  s.has_texture_filtering = true;
  psxq::mask_user_settings(s, {"supersample", "bloom", "texture_filtering"});
  EXPECT_TRUE(s.has_supersample) << "the player's stored value stands";
  EXPECT_FALSE(s.has_texture_filtering) << "a key of the fourteen is masked";

  UserSettings disk, saved;
  disk.has_supersample = true;
  disk.supersample = 2000;
  saved.has_supersample = true;
  saved.supersample = 1500;
  // The copy does nothing for this key, so the value about to be saved, 1500, survives the 2000 on
  // disk.
  psxq::copy_key(saved, disk, "supersample");
  EXPECT_EQ(saved.supersample, 1500);

  PsxHostVideoSettings a{}, b{};
  b.supersampling = 1500;
  // The settings differ in the same field in both calls; the key name alone decides whether that
  // counts as an edit.
  EXPECT_EQ(psxq::live_edit(a, b, {"supersample"}), 0);
  EXPECT_EQ(psxq::live_edit(a, b, {"supersampling"}), 1) << "the resolution pair is one of the fourteen";
  EXPECT_EQ(psxq::live_edit(a, b, {"bloom", "geometry_correction"}), 0) << "no live field";
}

}  // namespace
