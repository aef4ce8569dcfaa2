// The texture session's tracking and residency: GPU events routed to the
// hash-named pack, the uploads remembered for a restage, resets on events
// the packs cannot describe, and the "PHDR" blob beside a savestate.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/textures/texture_fixtures.h"
#include "textures/beetle/hd_texture_pack.h"
#include "textures/duck/duck_pack_internal.h"
#include "textures/gpu_hd_textures.h"
#include "textures/hd_session.h"
#include "textures/hd_texture_renderer.h"

namespace hd_session_tracking_test {

using qv::test::TempDir;
using qv::test::write_png;

// Counts calls of the first renderer hook. It is a global because the hook is a plain function
// pointer that can carry no state, so a test sets it to zero just before the step whose clears it
// counts.
int g_cache_clears = 0;
void count_clear() { ++g_cache_clears; }

// VRAM with a 16 x 16 texture at (64, 0) and a session whose flat pack names
// that texture (15-bit, palette 0) and one other key.
struct Session {
  // The order of the constructor matters: VRAM is filled first because the PNG is named after the
  // hash of its words, and the files must exist before configure() opens the folder. The VRAM
  // vector is handed over by pointer, so tests may change its words but must not resize it.
  TempDir dir;
  std::vector<uint16_t> vram = qv::test::make_vram();
  uint32_t texture = 0;
  explicit Session(const char *other_key = "ABC-0.png", const std::string &config = "") {
    if (!config.empty()) qv::test::write_file(dir / "config.yaml", {config.begin(), config.end()});
    // Each of the 256 words differs, since y stays below 33: x = 1, y = 0 gives 0x8021 and the
    // last word, x = y = 15, gives 0x81FE.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) vram[y * 1024 + 64 + x] = uint16_t(0x8000 | (x * 33 + y));
    texture = hd_texture_crc32_words_le(words(64, 0, 16, 16).data(), 256);
    char name[32];
    std::snprintf(name, sizeof name, "%08X-0.png", texture);
    write_png(dir / name, 1, 1);
    write_png(dir / other_key, 1, 1);
    const HdTextureRendererHooks hooks = {count_clear, nullptr, nullptr, nullptr};
    gpu_hd_textures_register_renderer(&hooks);
    gpu_hd_textures_set_vram(vram.data());
    configure();
  }
  // The destructor body runs before the members are destroyed, so the session is shut down and the
  // VRAM pointer withdrawn while the vector behind it still exists. The state is global and would
  // otherwise reach into the next test.
  ~Session() {
    gpu_hd_textures_shutdown();
    gpu_hd_textures_set_vram(nullptr);
    gpu_hd_textures_register_renderer(nullptr);
  }
  void configure() {
    char err[256];
    EXPECT_EQ(gpu_hd_textures_configure(dir.path().c_str(), 1, 0, err, sizeof err), 1) << err;
  }
  // Copies the rectangle row by row into one unbroken run, the form the hash takes. Nothing wraps
  // at the edges, so x + w must stay within 1024 and the rows within VRAM.
  std::vector<uint16_t> words(int x, int y, int w, int h) const {
    std::vector<uint16_t> out;
    for (int r = 0; r < h; ++r) out.insert(out.end(), &vram[(y + r) * 1024 + x], &vram[(y + r) * 1024 + x + w]);
    return out;
  }
  // Plays both halves of an upload in the order begin, then track. It writes no words itself: what
  // counts as uploaded is what VRAM already holds there.
  void upload(int x, int y, int w, int h) {
    gpu_hd_textures_begin_upload(x, y, w, h);
    gpu_hd_textures_track_upload(x, y, w, h);
  }
  // Looked up at each call instead of being kept, so it follows the global state across a
  // reconfigure. It needs a live session.
  HdTextureSession &session() { return *hd_textures_state().session; }
};

// Returns the tracked uploads covering one VRAM word as text. An empty string means that nothing
// is tracked there, which the tests use as their sign of a reset.
std::string at(int x, int y) {
  char out[2048];
  gpu_hd_textures_debug_uploads_at(x, y, out, sizeof out);
  return out;
}

// Searches for a substring, so callers end a serial with its comma: "1," cannot match a serial of
// 10.
bool has(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

TEST(HdSessionTracking, UploadsOfPackTexturesAreRememberedAndRestaged) {
  Session s;
  EXPECT_EQ(gpu_hd_textures_active(), 1);
  s.upload(64, 0, 16, 16);
  s.upload(300, 300, 8, 8);  // a texture the pack does not know
  EXPECT_TRUE(has(at(70, 5), "\"serial\":1,"));
  EXPECT_TRUE(has(at(70, 5), "\"in_pack\":1"));
  EXPECT_TRUE(has(at(301, 301), "\"in_pack\":0"));
  ASSERT_EQ(s.session().restage_uploads.size(), 1u);
  // One rectangle packs into 64 bits, 16 for each of x, y, width and height from the low end up:
  // (64, 0, 16, 16) becomes 0x0010001000000040.
  EXPECT_EQ(s.session().restage_uploads[0], 64ull | 0ull << 16 | 16ull << 32 | 16ull << 48);
  s.upload(64, 0, 16, 16);  // the same rectangle again is not listed twice
  EXPECT_EQ(s.session().restage_uploads.size(), 1u);

  // After a load VRAM holds the texture again: restaging tracks it anew.
  g_cache_clears = 0;
  gpu_hd_textures_restage();
  EXPECT_EQ(g_cache_clears, 1);
  // The three uploads above used up serials 1 to 3, so 4 shows a new tracking entry and not the
  // old one kept.
  EXPECT_TRUE(has(at(70, 5), "\"serial\":4,"));
  EXPECT_EQ(at(301, 301), "");  // only remembered uploads come back
  // VRAM that no longer holds it: nothing is tracked.
  s.vram[64] ^= 1;
  // One flipped bit changes the hash of the whole rectangle, so the remembered upload no longer
  // matches a key of the pack.
  gpu_hd_textures_restage();
  EXPECT_EQ(at(70, 5), "");
}

TEST(HdSessionTracking, EventsThePacksCannotDescribeResetTracking) {
  struct Case {
    const char *what;
    void (*event)();
    bool resets;
    const char *config = "";  // the pack's config.yaml
  };
  // Size limits are tested one step beyond VRAM's 1024 x 512. Empty fills are ignored, while a
  // copy of width 0 resets. The copy over the texture writes x 66 to 73 and y 2 to 9, inside the
  // tracked 64 to 79 by 0 to 15.
  const Case kCases[] = {
      {"a fill of zero width", [] { gpu_hd_textures_invalidate(64, 0, 0, 10); }, false},
      {"a fill of negative height", [] { gpu_hd_textures_invalidate(64, 0, 10, -1); }, false},
      {"a fill far away", [] { gpu_hd_textures_invalidate(600, 400, 10, 10); }, false},
      {"a fill 1025 wide", [] { gpu_hd_textures_invalidate(0, 400, 1025, 1); }, true},
      {"an upload 513 high", [] { gpu_hd_textures_begin_upload(0, 0, 1, 513); }, true},
      {"a whole-VRAM upload", [] { gpu_hd_textures_track_upload(0, 0, 1024, 512); }, true},
      {"a copy of width 0", [] { gpu_hd_textures_begin_copy(0, 0, 500, 400, 0, 4); }, true},
      {"a copy elsewhere", [] { gpu_hd_textures_begin_copy(0, 300, 500, 400, 4, 4); }, false},
      {"a copy over the texture", [] { gpu_hd_textures_begin_copy(0, 300, 66, 2, 8, 8); }, true},
      {"VRAM rebound by the GPU", [] { gpu_hd_textures_set_vram(hd_textures_state().native_vram); }, true},
      {"a copy the pack follows whose re-capture fails",
       [] {
         gpu_hd_textures_begin_upload(300, 300, 16, 16);
         gpu_hd_textures_track_upload(300, 300, 16, 16);
         // The destination (304, 304) lies inside the second upload, which spans 300 to 315 both
         // ways, so this copy touches tracked content.
         gpu_hd_textures_begin_copy(500, 100, 304, 304, 4, 4);  // away from the texture at (64, 0)
         // Lowered only after the copy has begun, so the failure comes in the end_copy call of the
         // loop below. The check at (70, 5) then shows that tracking far from the copy is dropped
         // as well.
         hd_textures_state().session->duck_pack->settings.snapshot_limit = 0;  // no room for the new snapshot
       },
       true, "ConvertCopiesToWrites: true\n"},
  };
  for (const Case &c : kCases) {
    // A fresh session for each case keeps one reset from hiding the next.
    Session s("ABC-0.png", c.config);
    s.upload(64, 0, 16, 16);
    c.event();
    gpu_hd_textures_end_copy();
    EXPECT_EQ(at(70, 5).empty(), c.resets) << c.what;
  }
}

TEST(HdSessionTracking, ReconfiguringTheSameFolderCarriesTrackingOver) {
  Session s;
  s.upload(64, 0, 16, 16);
  s.configure();
  // A serial still at 1 means the entry was carried over; tracking it anew would have given it a
  // higher number.
  EXPECT_TRUE(has(at(70, 5), "\"serial\":1,"));
  EXPECT_EQ(s.session().restage_uploads.size(), 1u);
  TempDir other;
  write_png(other / "1-2.png", 1, 1);
  char err[256];
  ASSERT_EQ(gpu_hd_textures_configure(other.path().c_str(), 1, 0, err, sizeof err), 1) << err;
  EXPECT_EQ(at(70, 5), "");
}

// The blob is allocated by the callee and released here with free, after its bytes are copied. A
// refused save yields an empty vector.
std::vector<uint8_t> save_residency() {
  uint8_t *blob = nullptr;
  size_t len = 0;
  if (!gpu_hd_textures_residency_save(&blob, &len)) return {};
  std::vector<uint8_t> out(blob, blob + len);
  std::free(blob);
  return out;
}

TEST(HdSessionResidency, TheBlobComesBackOnlyIntoTheSamePackAndVram) {
  std::vector<uint8_t> blob;
  {
    Session s;
    EXPECT_EQ(save_residency().size(), 40u);  // header and an empty tracking state
    s.upload(64, 0, 16, 16);
    blob = save_residency();
    // The header takes 16 bytes and an empty tracking state 24; the one upload adds 32, giving 72.
    ASSERT_EQ(blob.size(), 16u + 56u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "PHDR");

    gpu_hd_textures_reset_tracking();
    ASSERT_EQ(gpu_hd_textures_residency_load(blob.data(), blob.size()), 1);
    EXPECT_TRUE(has(at(70, 5), "\"serial\":1,"));

    // A VRAM word changed since the save: refused, the tracking stays.
    gpu_hd_textures_reset_tracking();
    s.upload(300, 300, 4, 4);
    // This is the last word of VRAM, outside both uploads, so the refusal shows that the check
    // reaches beyond the tracked rectangles.
    s.vram[511 * 1024 + 1023] = 1;
    EXPECT_EQ(gpu_hd_textures_residency_load(blob.data(), blob.size()), 0);
    EXPECT_EQ(at(70, 5), "");
    EXPECT_TRUE(has(at(301, 301), "\"serial\":"));
    // Set back so that each damaged blob below is refused for its own damage and not for changed
    // VRAM.
    s.vram[511 * 1024 + 1023] = 0;

    struct Case {
      const char *what;
      size_t at;
      uint8_t value;
    };
    const Case kDamaged[] = {{"another magic", 0, 'Q'}, {"version 3", 4, 3}, {"a damaged tracking state", 16, 'X'}};
    for (const Case &c : kDamaged) {
      std::vector<uint8_t> bad = blob;
      bad[c.at] = c.value;
      EXPECT_EQ(gpu_hd_textures_residency_load(bad.data(), bad.size()), 0) << c.what;
    }
    EXPECT_EQ(gpu_hd_textures_residency_load(blob.data(), 15), 0);
  }
  {
    // VRAM is filled with the same words as before, which leaves the pack's keys as the only
    // difference.
    Session s("DEF-0.png");  // another set of keys: another identity
    EXPECT_EQ(gpu_hd_textures_residency_load(blob.data(), blob.size()), 0);
  }
  // Both outputs start with values that are neither null nor zero, to prove that a refused save
  // clears them.
  uint8_t *none = reinterpret_cast<uint8_t *>(1);
  size_t len = 9;
  EXPECT_EQ(gpu_hd_textures_residency_save(&none, &len), 0);  // no session
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(gpu_hd_textures_residency_load(blob.data(), blob.size()), 0);
}

}  // namespace
