// The GPU snapshot section: layout, round trip, resuming a command and
// every refusal.
#include <cstring>
#include <vector>

#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "tests/gpu/gpu_fixture.h"

using qv::gpu::s_gpu;

namespace {
using Snapshot = GpuTest;

// The write call is given no length, so the buffer has to be sized by gpu_snapshot_bytes() first.
std::vector<uint8_t> save() {
  std::vector<uint8_t> b(gpu_snapshot_bytes());
  gpu_snapshot_write(b.data());
  return b;
}

// Stores the low byte first whatever the host's byte order, at any offset. There is no bounds
// check: off + 3 must lie inside the section.
void put32(std::vector<uint8_t> &b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; i++) b[off + i] = (uint8_t)(v >> (8 * i));
}
void put16(std::vector<uint8_t> &b, size_t off, uint16_t v) {
  b[off] = (uint8_t)v;
  b[off + 1] = (uint8_t)(v >> 8);
}
uint32_t get32(const std::vector<uint8_t> &b, size_t off) {
  // The top byte is widened to unsigned before the shift; as a plain int a value of 0x80 or more
  // would be shifted into the sign bit.
  return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
}

TEST_F(Snapshot, SectionIs288BytesInTableOrder) {
  EXPECT_EQ(gpu_snapshot_bytes(), 288u);
  // 0x3A5 holds page x 5 in bits 0-3, blend mode 1 in bits 5-6 and dither in bit 9. The offset
  // word is all ones, so its 11-bit x reads as -1.
  gp0({0xE1000000 | 0x3A5, 0xE3000000 | 7u << 10 | 9u, 0xE5000000 | 0x3FFFFF});
  gp1(0x05000000 | 100u | 200u << 10);
  // The 2x2 rectangle at (2, 3) is 4 pixels, or 2 words. One is sent, which leaves the transfer
  // open with one word to come.
  gp0({0xA0000000, 0x00030002, 0x00020002, 0x11112222});  // half an upload
  const auto b = save();
  EXPECT_EQ(get32(b, 0), 5u);             // texpage_x
  EXPECT_EQ(get32(b, 8), 1u);             // blend mode
  EXPECT_EQ(get32(b, 16), 1u);            // dither
  EXPECT_EQ(get32(b, 48), 9u);            // area left
  EXPECT_EQ(get32(b, 52), 7u);            // area top
  EXPECT_EQ(get32(b, 64), 0xFFFFFFFFu);   // offset x -1
  EXPECT_EQ(get32(b, 112), 100u);
  EXPECT_EQ(get32(b, 116), 200u);
  EXPECT_EQ(get32(b, 140), 2u);           // CPU-to-VRAM
  EXPECT_EQ(get32(b, 144), 0xA0000000u);  // command word 0
  EXPECT_EQ(b[244] | b[245] << 8, 2);     // vram_write_x at an unaligned u16 slot
  EXPECT_EQ(get32(b, 256), 1u);           // one word still expected
  EXPECT_EQ(get32(b, 280), 0x200u);       // present word marker
}

TEST_F(Snapshot, QuadInterruptedBySaveCompletesAfterLoad) {
  open_draw_area();
  gp0({0x2CFFFFFF, 0x00000000, 0x00000000, 0x00000010});  // 4 of 9 words of a textured quad
  const auto b = save();
  gpu_init();  // a different GPU state in between
  open_draw_area();
  ASSERT_EQ(gpu_snapshot_read(b.data(), b.size()), 1);
  EXPECT_EQ(s_gpu.gp0_state, 1);
  EXPECT_EQ(s_gpu.gp0_words_collected, 4);
  EXPECT_EQ(s_gpu.gp0_words_needed, 9);
  // Taken after the load, so only the quad being carried out can raise the count.
  const uint64_t before = s_gpu.gp0_opcode_count[0x2C];
  // The remaining 5 of the 9 words. The opcode is not sent again, so it must come from the loaded
  // section.
  gp0({0x00000000, 0x00100000, 0x00000000, 0x00100010, 0x00000000});
  EXPECT_EQ(s_gpu.gp0_state, 0);
  EXPECT_EQ(s_gpu.gp0_opcode_count[0x2C], before + 1);
}

TEST_F(Snapshot, UploadInterruptedBySaveLandsAfterLoad) {
  gp0({0xA0000000, 0x00050004, 0x00010004, 0x22221111});
  const auto b = save();
  gpu_init();
  ASSERT_EQ(gpu_snapshot_read(b.data(), b.size()), 1);
  // The first word filled x 4 and 5. This one continues at the loaded cursor, low half first:
  // 0x3333 at x 6, 0x4444 at x 7.
  gp0({0x44443333});
  EXPECT_EQ(px(6, 5), 0x3333);
  EXPECT_EQ(px(7, 5), 0x4444);
  EXPECT_EQ(s_gpu.gp0_state, 0);
}

TEST_F(Snapshot, RoundTripRestoresEveryField) {
  // Each row leaves the GPU in a state a running program reaches; every one
  // must save, load back and save again byte for byte.
  const uint32_t arena = 0x00150000u, slot = arena + 32;
  struct Case {
    const char *what;
    uint32_t source;  // address of the command before the polyline words
    std::vector<uint32_t> polyline;
    int32_t pen_x;  // the last vertex's x plus the drawing offset of 1
  };
  // The pen shows how x was read. In the last row 0x8FF0 is -28688 as 16 bits, plus 1 is -28687;
  // read as 11 bits it would be -16 and the pen -15.
  const Case kCases[] = {
      {"a shaded polyline in phase 2", 0xFFFFFFFFu, {0x580000FF, 0x00010001, 0x0000FF00}, 2},
      {"a shaded polyline ended by its terminator", 0xFFFFFFFFu,
       {0x580000FF, 0x00010001, 0x0000FF00, 0x00100010, 0x55555555}, 17},
      {"a mono polyline ended by its terminator", 0xFFFFFFFFu, {0x480000FF, 0x00010001, 0x00100010, 0x55555555}, 17},
      {"a host packet's polyline with 16-bit x, ended", slot + 4,
       {0x580000FF, 0x00017000, 0x0000FF00, 0x00108FF0, 0x55555555}, -28687},
  };
  gpu_ws_bg2d_set_host_arena(arena, 4 * 32);
  g_nb.guest_words[slot + 28] = 0x51564247u;  // the host background packet tag
  for (const Case &c : kCases) {
    gpu_init();
    gp0({0xE1000000 | 0xFFF, 0xE2012345 & 0xE20FFFFF, 0xE3000000 | 5u << 10 | 6u,
         0xE4000000 | 300u << 10 | 400u, 0xE5000000 | 0x1FF801, 0xE6000003});
    gp1(0x08000000 | 0x3F);
    gp1(0x06000000 | 0x123 | 0x456u << 12);
    gp1(0x07000000 | 20 | 250u << 10);
    gp0({0xC0000000, 0x00010001, 0x00020002});
    // Takes one of the two words of the 2x2 read started above, so the section also carries a read
    // in progress.
    gpu_read_gpuread();
    gpu_set_gp0_source(c.source);
    gp0({0xE6000003});  // the command the polyline takes its source from
    // The polyline words arrive without a source of their own, so the host packet case depends on
    // the address kept from the command before.
    gpu_set_gp0_source(0xFFFFFFFFu);
    for (uint32_t w : c.polyline) gpu_write_gp0(w);
    // Confirms that the case reached its intended state before anything is saved; otherwise the
    // round trip could pass on an ordinary one.
    ASSERT_EQ(s_gpu.polyline_prev_x, c.pen_x) << c.what;
    const auto a = save();
    // Resets the GPU so that fields the load fails to restore cannot match by being left over.
    gpu_init();
    ASSERT_EQ(gpu_snapshot_validate(a.data(), a.size()), 1) << c.what << ": " << gpu_snapshot_error();
    ASSERT_EQ(gpu_snapshot_read(a.data(), a.size()), 1) << c.what;
    EXPECT_EQ(save(), a) << c.what;
  }
  gpu_ws_bg2d_set_host_arena(0, 0);
}

TEST_F(Snapshot, PresentWordFormats) {
  struct Case { uint32_t word; int hold, skip; };
  // With 0x200 set, the low bits are the hold and 0x100 the skip: 0x203 gives 3 and 0, 0x300 gives
  // 0 and 1. Without it a plain 3 means hold 3 and skip 1.
  const Case kCases[] = {{3, 3, 1}, {0x203, 3, 0}, {0x300, 0, 1}, {0x100, 0, 1}, {0, 0, 0}};
  for (const Case &c : kCases) {
    auto b = save();
    put32(b, 280, c.word);
    ASSERT_EQ(gpu_snapshot_read(b.data(), b.size()), 1) << c.word;
    EXPECT_EQ(s_gpu.s_d24_present_hold, c.hold) << c.word;
    EXPECT_EQ(s_gpu.s_d24_present_skip, c.skip) << c.word;
  }
}

TEST_F(Snapshot, BadSectionsAreRefusedAndChangeNothing) {
  // A valid section in the middle of a textured quad and of an upload.
  gp0({0xE1000005});
  const auto good = save();
  gp0({0xA0000000, 0, 0x00020004, 0x00010001});  // upload 4x2, 1 of 4 words
  const auto upload = save();
  // Resets the command buffer. Without it the next words would be taken as pixels of the
  // unfinished upload.
  gp1(0x01000000);
  gp0({0x2C000000, 0, 0});
  const auto quad = save();
  gp1(0x01000000);

  struct Case {
    const char *name;
    const std::vector<uint8_t> *base;
    size_t off;
    int width;  // 4 or 2
    uint32_t value;
  };
  // Each row changes one field of a section that loads, so the refusal must come from that field.
  // Some values are in range and only contradict another field: 12 words is below the limit of 16,
  // but opcode 0x2C takes 9; and after 1 of 4 upload words 3 must remain, so 2 is refused.
  const Case kCases[] = {
      {"state 5", &good, 140, 4, 5},
      {"state negative", &good, 140, 4, 0xFFFFFFFF},
      {"needed above 16", &good, 212, 4, 17},
      {"collected above needed", &good, 208, 4, 13},
      {"collected negative", &good, 208, 4, 0xFFFFFFFF},
      {"collect count not the command's", &quad, 212, 4, 12},
      {"collected equal to needed while collecting", &quad, 208, 4, 9},
      {"collecting a one-word command", &quad, 144, 4, 0xE1000000},
      {"collecting an unknown command", &quad, 144, 4, 0xF5000000},
      {"upload x outside VRAM", &upload, 244, 2, 1024},
      {"upload y outside VRAM", &upload, 246, 2, 512},
      {"upload width above 1024", &upload, 248, 2, 1025},
      {"upload height 0", &upload, 250, 2, 0},
      {"upload cursor past width", &upload, 252, 2, 4},
      {"upload cursor past height", &upload, 254, 2, 2},
      {"upload words beyond the rectangle", &upload, 256, 4, 100000},
      {"upload words disagree with cursor", &upload, 256, 4, 2},
      {"upload words while idle", &good, 256, 4, 1},
      {"read flag 2", &good, 260, 4, 2},
      {"read width above 1024", &good, 268, 2, 2000},
      {"read active with empty rectangle", &good, 260, 4, 1},
      {"polyline phase", &good, 240, 4, 7},
      {"polyline colour with mask bit", &good, 224, 2, 0x8000},
      {"texture page x 16", &good, 0, 4, 16},
      {"blend mode 4", &good, 8, 4, 4},
      {"texture window wider than 20 bits", &good, 28, 4, 0x100000},
      {"draw area beyond 10 bits", &good, 56, 4, 0x400},
      {"draw offset beyond 11 bits", &good, 64, 4, 1024},
      {"hres1 4", &good, 72, 4, 4},
      {"display y beyond 9 bits", &good, 116, 4, 512},
      {"24-bit edge beyond VRAM", &good, 276, 4, 1025},
      {"24-bit present word unknown bits", &good, 280, 4, 0x400},
      {"24-bit present held 4 frames", &good, 280, 4, 0x204},
  };
  for (const Case &c : kCases) {
    std::vector<uint8_t> b = *c.base;
    if (c.width == 4) put32(b, c.off, c.value);
    else put16(b, c.off, (uint16_t)c.value);
    gpu_init();
    // Sets page x 9, unlike the 5 that the sections carry, so a load that stopped halfway would
    // show in the comparison.
    gp0({0xE1000009});
    const auto before = save();
    EXPECT_EQ(gpu_snapshot_validate(b.data(), b.size()), 0) << c.name;
    EXPECT_EQ(gpu_snapshot_read(b.data(), b.size()), 0) << c.name;
    EXPECT_STRNE(gpu_snapshot_error(), "") << c.name;
    EXPECT_EQ(save(), before) << c.name;
  }
  // The length must match exactly: one byte short, one byte over and empty are all refused.
  for (size_t len : {287u, 289u, 0u}) {
    std::vector<uint8_t> b = good;
    b.resize(len);
    const auto before = save();
    EXPECT_EQ(gpu_snapshot_read(b.data(), len), 0) << len;
    EXPECT_EQ(save(), before) << len;
  }
  // The unmodified sections load.
  for (const auto *b : {&good, &upload, &quad}) EXPECT_EQ(gpu_snapshot_read(b->data(), b->size()), 1);
}
}  // namespace
