// tests/state/netplay_texts_test.cpp — the pure netplay helpers: exit and
// start-failure sentences, the boot-mismatch rule, BIOS agreement and its
// texts, seat mapping and the transport choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/netplay/netplay_bios_settle.h"
#include "state/netplay/netplay_exit_reason.h"
#include "state/netplay/netplay_ice_hub.h"

namespace {

// Feeds tables of inputs to the netplay helpers that produce sentences and decisions, and compares
// the exact results. The two BIOS tests build on each other: netplay_bios_settle() turns the
// players' offers into a verdict, and netplay_bios_describe_refusal() turns that verdict and the
// same offers into a sentence, so the seat indexes must refer to the same array. Many outputs are
// filled with odd values first, so a helper that returns without writing is caught. Sentences are
// compared in full, so a change of wording has to be repeated here.
TEST(NetplayTexts, ExitReasons) {
  struct Case {
    const char *reason, *text;
  };
  const Case kCases[] = {
      {"netplay_boot_mismatch",
       "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
      {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
      {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
      {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
      {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
      {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
  };
  for (const Case &c : kCases) EXPECT_STREQ(netplay_exit_reason_text(c.reason), c.text) << c.reason;
  // An unknown reason gives null, not a general sentence, so callers need a text of their own for
  // it.
  EXPECT_EQ(netplay_exit_reason_text("netplay_other"), nullptr);
  EXPECT_EQ(netplay_exit_reason_text(nullptr), nullptr);
}

TEST(NetplayTexts, StartFailures) {
  struct Case {
    const char *what;
    // When available is 0 the "no netplay" sentence wins, even though the first case also carries
    // a bind error.
    int code, available;
    const char *bind, *peer;
    // For kind 1 the system error picks the sentence: 10048 says the port is held, 13 that it is
    // not allowed, 99 that the address is not local, and 5 gets the general form.
    int kind, error;
    // Added after the error number when printable. The text with the \x01 byte is dropped and the
    // number stands alone.
    const char *error_text;
    const char *text;
  };
  const Case kCases[] = {
      {"this program", -3, 0, "0.0.0.0:7777", "", 1, 10048, nullptr,
       "This build has no netplay: it was built without the netplay library."},
      {"port held", -3, 1, "0.0.0.0:17777", "", 1, 10048, nullptr,
       "Netplay could not open UDP port 17777 on 0.0.0.0 (system error 10048). Another program or the operating "
       "system holds that port. Choose another port and start again."},
      {"port not allowed, empty host", -3, 1, ":80", "", 1, 13, nullptr,
       "Netplay could not open UDP port 80 on 0.0.0.0 (system error 13). The operating system does not allow this "
       "port. Choose another port and start again."},
      {"not this computer's address", -3, 1, "10.1.2.3:7777", "", 1, 99, nullptr,
       "Netplay could not listen on 10.1.2.3 (system error 99). That address is not one of this computer's "
       "addresses. Check the listen address and start again."},
      {"other error with its text", -3, 1, "0.0.0.0:7777", "", 1, 5, "I/O error",
       "Netplay could not open UDP port 7777 on 0.0.0.0 (system error 5: I/O error)."},
      {"error text not printable", -3, 1, "0.0.0.0:7777", "", 3, 5, "bad\x01text",
       "Netplay could not open a network socket (system error 5)."},
      {"bad bind", -3, 1, "nonsense", "", 2, 0, nullptr,
       "Netplay could not start: \"nonsense\" is not an address and a port to listen on."},
      {"bad peer", -3, 1, "0.0.0.0:7777", "peer?", 4, 0, nullptr,
       "Netplay could not start: the other player's address \"peer?\" could not be used."},
      {"other kind", -3, 1, "0.0.0.0:7777", "", 9, 0, nullptr,
       "Netplay could not start its connection on 0.0.0.0:7777."},
      {"online", -4, 1, "", "", 0, 0, nullptr, "Netplay could not start the online connection."},
      {"other code", -9, 1, "", "", 0, 0, nullptr, "Netplay could not start (code -9)."},
  };
  for (const Case &c : kCases) {
    char buf[256] = "untouched";
    netplay_start_failure_text(c.code, c.available, c.bind, c.peer, c.kind, c.error, c.error_text, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.what;
  }
  // Four characters and the terminator fit.
  char small[5];
  netplay_start_failure_text(-4, 1, "", "", 0, 0, nullptr, small, sizeof small);
  EXPECT_STREQ(small, "Netp");
  netplay_start_failure_text(-4, 1, "", "", 0, 0, nullptr, nullptr, 10);
}

TEST(NetplayTexts, BootMismatchBecomesFinalAfterTheLimit) {
  // A start time of 0 means no mismatch is under way, so the long time elapsed does not count.
  EXPECT_EQ(netplay_boot_mismatch_final(0, 100000, 10), 0) << "no mismatch";
  EXPECT_EQ(netplay_boot_mismatch_final(1000, 1999, 1000), 0);
  // Reaching the limit is enough: 2000 - 1000 equals 1000, while the 999 of the line before is
  // still too early.
  EXPECT_EQ(netplay_boot_mismatch_final(1000, 2000, 1000), 1);
  // Unsigned subtraction carries across the wrap: 0x100 - 0xFFFFFF00 is 0x200, exactly the limit.
  // Comparing the two times directly would get this wrong.
  EXPECT_EQ(netplay_boot_mismatch_final(0xFFFFFF00u, 0x100, 0x200), 1) << "the clock wrapped";
}

// An offer from an occupied seat that holds a retail dump with this checksum.
NetplayBiosOffer retail(uint32_t crc, bool openbios) { return {1, openbios, 1, 0, crc, 0}; }

TEST(NetplayBios, Agreement) {
  struct Case {
    const char *what;
    std::vector<NetplayBiosOffer> offers;
    // Verdict 1 means a shared retail dump and carries its checksum, 0 means OpenBIOS, and 2 means
    // no agreement. With 2 the seats name who is in the way, for example 0 and 1 for differing
    // dumps, or 1 and -1 when seat 1 alone is at fault.
    NetplayBiosVerdict want;
  };
  const Case kCases[] = {
      {"the same retail dump", {retail(0x37157331, false), retail(0x37157331, false)}, {1, 0x37157331, -1, -1}},
      {"different dumps, one without OpenBIOS", {retail(0x37157331, true), retail(0x8D8CB7E4, false)}, {2, 0, 0, 1}},
      {"different dumps, all with OpenBIOS", {retail(0x37157331, true), retail(0x8D8CB7E4, true)}, {0, 0, -1, -1}},
      {"one without a dump, both with OpenBIOS", {retail(0x37157331, true), {1, 1, 0, 0, 0, 0}}, {0, 0, -1, -1}},
      {"a seat missing, no OpenBIOS", {retail(0x37157331, false), {0, 0, 0, 0, 0, 0}}, {2, 0, 1, -1}},
      {"an older build with everyone on OpenBIOS",
       {retail(0xFF3EEB8C, true), {1, 1, 1, 1, 0xFF3EEB8C, 0}},
       {0, 0, -1, -1}},
      {"an older build, and a current one keeps retail",
       {{1, 1, 1, 0, 0xFF3EEB8C, 1}, {1, 1, 1, 1, 0xFF3EEB8C, 0}},
       {1, 0xFF3EEB8C, -1, -1}},
      {"no seats", {}, {0, 0, -1, -1}},
  };
  for (const Case &c : kCases) {
    // No expected member is 9, so each one must be written by the call.
    NetplayBiosVerdict v{9, 9, 9, 9};
    EXPECT_EQ(netplay_bios_settle(&v, c.offers.empty() ? nullptr : c.offers.data(), int(c.offers.size())),
              c.want.verdict)
        << c.what;
    EXPECT_EQ(v.verdict, c.want.verdict) << c.what;
    EXPECT_EQ(v.crc, c.want.crc) << c.what;
    EXPECT_EQ(v.first_seat, c.want.first_seat) << c.what;
    EXPECT_EQ(v.second_seat, c.want.second_seat) << c.what;
  }
}

TEST(NetplayBios, Texts) {
  // Seat 0 lacks OpenBIOS, so the differing dumps cannot be settled by falling back to it, and a
  // refusal results.
  const std::vector<NetplayBiosOffer> offers = {retail(0x37157331, false), retail(0x8D8CB7E4, true)};
  NetplayBiosVerdict v{};
  netplay_bios_settle(&v, offers.data(), 2);
  char buf[200];
  netplay_bios_describe_refusal(&v, offers.data(), 2, buf, sizeof buf);
  EXPECT_STREQ(buf,
               "Players use different BIOS images (SCPH-1001 and SCPH-5501), and not everyone has OpenBIOS. Use the "
               "same BIOS dump.");
  // Edited by hand: without a second seat there is no pair of images to name, so the other
  // sentence is used.
  v.second_seat = -1;
  netplay_bios_describe_refusal(&v, offers.data(), 2, buf, sizeof buf);
  EXPECT_STREQ(buf,
               "A player has no usable BIOS dump for this game (or an older build), and not everyone has OpenBIOS.");
  // Verdict 1 is no refusal, so the sentence left in the buffer must be replaced by an empty one.
  v.verdict = 1;
  netplay_bios_describe_refusal(&v, offers.data(), 2, buf, sizeof buf);
  EXPECT_STREQ(buf, "");

  // A checksum that matches no known image is shown as a number; a known one gives the model name.
  netplay_bios_describe_crc(0x12345678, buf, sizeof buf);
  EXPECT_STREQ(buf, "BIOS 12345678");
  netplay_bios_describe_crc(0xD786F0B9, buf, sizeof buf);
  EXPECT_STREQ(buf, "SCPH-5552");
  // Padded to eight lower-case digits, except that 0 gives an empty text.
  netplay_bios_format_crc(0xAB, buf, sizeof buf);
  EXPECT_STREQ(buf, "000000ab");
  netplay_bios_format_crc(0, buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  EXPECT_STREQ(netplay_bios_token(0), "openbios");
  EXPECT_STREQ(netplay_bios_token(1), "scph1001");
  EXPECT_STREQ(netplay_bios_token(2), "");

  struct Parse {
    const char *text;
    uint32_t crc;
  };
  // Blanks around the number are allowed, but it must have exactly eight hex digits in either
  // case. Seven digits, nine digits, a stray g or trailing text give 0, so 0 doubles as "not a
  // checksum".
  const Parse kParses[] = {{" 37157331\r\n", 0x37157331},
                           {"\t8d8cB7E4", 0x8D8CB7E4},
                           {"3715733", 0},
                           {"371573311", 0},
                           {"3715733g", 0},
                           {"37157331 x", 0},
                           {"", 0},
                           {nullptr, 0}};
  for (const Parse &p : kParses) EXPECT_EQ(netplay_bios_parse_crc(p.text), p.crc) << (p.text ? p.text : "null");
  // 0x80000 bytes is 512 KiB.
  for (const KnownBiosImage &im : psx_known_bios_images) EXPECT_EQ(im.size, 0x80000u) << im.model_id;
}

TEST(NetplaySeats, MappingConnectedSeatsOntoSlots) {
  struct Case {
    const char *what;
    std::vector<int32_t> connections;  // by slot; empty: seats are slot numbers
    // Zero-based seats are shifted by one, since slot 0 is the local side: seats 0, 1, 2 become
    // slots 1, 2, 3. Four slots need three remote seats, so two seats give code 4.
    int slot_count, zero_based;
    std::vector<int32_t> seats;
    int result, code;
    std::vector<int32_t> slots;
  };
  const Case kCases[] = {
      {"three zero-based seats onto four slots", {}, 4, 1, {0, 1, 2}, 0, 0, {1, 2, 3}},
      {"two seats onto four slots", {}, 4, 1, {0, 1}, -1, 4, {}},
      {"slot 0 is the local side", {}, 3, 0, {0, 1}, -1, 2, {}},
      {"a slot beyond the count", {}, 3, 0, {1, 3}, -1, 2, {}},
      {"a negative seat", {}, 3, 0, {1, -1}, -1, 2, {}},
      {"the same seat twice", {}, 3, 0, {1, 1}, -1, 3, {}},
      {"by connection", {-1, 40, 50}, 3, 0, {50, 40}, 0, 0, {2, 1}},
      {"an unknown connection", {-1, 40, 50}, 3, 0, {40, 60}, -1, 2, {}},
      {"no seats", {}, 3, 0, {}, -1, 1, {}},
      {"one slot", {}, 1, 0, {1}, -1, 1, {}},
      {"33 slots", {}, 33, 0, {1}, -1, 1, {}},
  };
  for (const Case &c : kCases) {
    // The extra element keeps the vector non-empty when there are no seats; the comparison below
    // leaves it out.
    std::vector<int32_t> slots(c.seats.size() + 1, -7);
    int code = -7;
    // With a connection table, each seat value is looked up and its index is the slot: in {-1, 40,
    // 50}, connection 50 is slot 2 and 40 is slot 1.
    const int r = psx_ice_hub_map_seats(c.connections.empty() ? nullptr : c.connections.data(), !c.connections.empty(),
                                        c.slot_count, c.zero_based, c.seats.empty() ? nullptr : c.seats.data(),
                                        int(c.seats.size()), slots.data(), &code);
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    if (!r) {
      EXPECT_EQ(std::vector<int32_t>(slots.begin(), slots.end() - 1), c.slots) << c.what;
    }
  }
  int code = 0;
  const int32_t seat = 1;
  // A lookup by connection with a null table is an argument error, not a fallback to seat numbers.
  EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 1, 3, 0, &seat, 1, &code, &code), -1) << "by connection without a table";
  EXPECT_EQ(code, 1);
  const char *kTexts[] = {"ok",
                          "bad arguments",
                          "a connected seat holds no session slot",
                          "two connections for one seat",
                          "a session slot has no connection",
                          "unknown"};
  // Indexes 0 to 4 are the codes expected above; 5 lies beyond them and still gives a text.
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(psx_ice_hub_map_error_text(i), kTexts[i]);
}

TEST(NetplaySeats, TransportChoice) {
  struct Case {
    int transport, f1, f2, f3, f4, f5, f6, result;
  };
  // Several rows differ in a single value. The first and third differ in the last flag, which
  // turns 2 into -1; the first and second differ in the transport, with the same change.
  const Case kCases[] = {
      {0, 1, 0, 0, 0, 0, 1, 2}, {2, 1, 0, 0, 0, 0, 1, -1}, {0, 1, 0, 0, 0, 0, 0, -1}, {0, 0, 1, 0, 0, 0, 0, 0},
      {2, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 1, 0, 0},  {0, 0, 0, 0, 1, 0, 0, -1}, {1, 0, 0, 0, 0, 0, 1, 1},
      {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 0},
  };
  // On failure the seven inputs are printed as one run of digits, 0100001 for the first row.
  for (const Case &c : kCases)
    EXPECT_EQ(psx_transport_decide(c.transport, c.f1, c.f2, c.f3, c.f4, c.f5, c.f6), c.result)
        << c.transport << c.f1 << c.f2 << c.f3 << c.f4 << c.f5 << c.f6;
}

}  // namespace
