// The debug server as a tool on the same machine sees it: a real client over
// loopback, one request line per connection, the emulation thread played by
// a test thread that polls.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_server.h"
#include "tests/diag/loopback_client.h"
#include "tests/frontend/json_reader.h"

namespace {

// ---- Before any start: the state the product always runs in ---------------------------------

TEST(DebugServerNeverStarted, PollDoesNothingStatusSaysNotListeningShutdownIsHarmless) {
  // Starting at -1, a value the checks do not accept, shows whether the status call really wrote
  // each one.
  int listening = -1, port = -1, error = -1;
  debug_server_get_status(&listening, &port, &error);
  // The socket tests leave their server running for the life of the process. If one of them ran
  // first, the state tested here is gone.
  if (listening) GTEST_SKIP() << "a server already runs in this process";
  debug_server_poll();
  // The port is reported even though nothing listens on it yet.
  EXPECT_EQ(port, 4370);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(debug_server_is_connected(), 0);
  // Each of the three outputs may be null, so a caller can ask for just the one it needs.
  debug_server_get_status(nullptr, nullptr, nullptr);
  EXPECT_EQ(debug_server_shutdown(), 0);
  // The second call finds nothing to stop and gives the same result.
  EXPECT_EQ(debug_server_shutdown(), 0);
  debug_server_get_status(&listening, nullptr, nullptr);
  EXPECT_EQ(listening, 0);
}

// ---- Reply conventions without a socket ----------------------------------------------------

std::string run(const char *line) {
  // Runs one request line without a socket. Handlers write into the reply buffer that begin opens,
  // and the text stays readable after end closes it.
  debug_reply_begin();
  debug_server_run_line(line);
  debug_reply_end();
  return std::string(debug_reply_data(), debug_reply_length());
}

// The lines sent before begin and after end vanish without an error, so a handler that replies too
// late is simply not heard. Each kept line gets its own newline.
TEST(DebugReplies, LinesAreKeptOnlyInsideACommand) {
  debug_server_send_line("{\"stray\":1}");
  debug_reply_begin();
  debug_server_send_line("{\"a\":1}");
  debug_server_send_fmt("{\"b\":%d}", 2);
  debug_reply_end();
  debug_server_send_line("{\"late\":1}");
  EXPECT_EQ(std::string(debug_reply_data(), debug_reply_length()), "{\"a\":1}\n{\"b\":2}\n");
}

TEST(DebugReplies, ALongFormattedLineIsSentWhole) {
  const std::string big(200000, 'x');
  debug_reply_begin();
  debug_server_send_fmt("{\"t\":\"%s\"}", big.c_str());
  debug_reply_end();
  // The 9 extra bytes are 6 before the text, 2 after it and the newline.
  EXPECT_EQ(debug_reply_length(), big.size() + 9);
}

// The three steps share one open reply: the starting size, growth under 40 lines of 1 MiB, and a
// line too large for the limit. None of it may disturb what is already held.
TEST(DebugReplies, TheBufferDoublesUpTo64MiBAndDropsALineThatNeedsMore) {
  debug_reply_begin();
  debug_server_send_line("first");
  const size_t start_cap = debug_reply_capacity();
  EXPECT_GE(start_cap, size_t{65536});
  const std::string mib(1 << 20, 'y');
  // 40 lines of 1 MiB plus a newline each come to just over 40 MiB, past 32 MiB, so the last
  // doubling ends at the limit of 64 MiB.
  for (int i = 0; i < 40; ++i) debug_server_send_line(mib.c_str());
  const size_t cap = debug_reply_capacity();
  // A power of two has a single bit set, so clearing its lowest set bit leaves 0.
  EXPECT_EQ(cap & (cap - 1), 0u) << "capacity grows by doubling";
  EXPECT_LE(cap, size_t{DEBUG_REPLY_MAX_CAP});
  const size_t held = debug_reply_length();
  // This text alone is as large as the limit, so it could not fit with its newline even in an
  // empty buffer.
  const std::string huge(DEBUG_REPLY_MAX_CAP, 'z');
  debug_server_send_line(huge.c_str());
  EXPECT_EQ(debug_reply_length(), held) << "a line past 64 MiB is dropped";
  debug_reply_end();
  EXPECT_EQ(std::string(debug_reply_data(), 6), "first\n") << "earlier lines remain";
}

TEST(DebugReplies, EscapingAndWordArrays) {
  char out[64];
  json_escape_string(out, sizeof out, "a\tb\"c\\");
  EXPECT_STREQ(out, "a\\u0009b\\\"c\\\\");
  json_escape_string(out, 6, "ab\x01");
  EXPECT_STREQ(out, "ab") << "an escape is never cut in half";
  json_escape_string(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");

  const uint32_t words[3] = {1, 0xDEADBEEF, 3};
  char buf[64];
  // The position is both input and output: the function writes there and moves it on, so it must
  // be set back before the next buffer.
  size_t pos = 0;
  append_word_array(buf, sizeof buf, &pos, words, 3);
  EXPECT_STREQ(buf, "[\"0x00000001\",\"0xDEADBEEF\",\"0x00000003\"]");
  char small[28];
  pos = 0;
  // The bracket and the first word take 13 of the 28 bytes. The 15 left are fewer than 16, so the
  // array is closed there and stays valid JSON.
  append_word_array(small, sizeof small, &pos, words, 3);
  EXPECT_STREQ(small, "[\"0x00000001\"]") << "closed early when under 16 bytes remain";
}

// Kind numbers have gaps: 14 has no name and reads "unknown", though 33 has one.
TEST(DebugReplies, ThreadEntriesNameTheirKinds) {
  EXPECT_STREQ(thread_kind_name(8), "switch_to");
  EXPECT_STREQ(thread_kind_name(33), "deferred_switch_stale");
  EXPECT_STREQ(thread_kind_name(14), "unknown");
  DebugThreadEntry e{};
  e.seq = 5;
  e.kind = 2;
  e.epc = 0x80001234;
  char buf[4096];
  const size_t end = append_thread_entry(buf, 0, sizeof buf, &e, 0);
  ASSERT_GT(end, 0u);
  qvtest::JsonValue v;
  std::string error;
  // The entry starts with the comma that separates it from the one before, so parsing skips the
  // first byte and takes one fewer.
  ASSERT_TRUE(qvtest::parse_json(std::string(buf + 1, end - 1), &v, &error)) << error << buf;
  EXPECT_EQ(buf[0], ',');
  EXPECT_EQ(v.at("name").text, "restore");
  EXPECT_EQ(v.at("epc").text, "0x80001234");
  // Pins the number of fields, so a field added to the entry or lost from it must be changed here
  // too.
  EXPECT_EQ(v.members.size(), 43u);
}

// The decimal reader reports success apart from the value, because 0 is a valid number. The 64-bit
// reader returns the caller's fallback instead.
TEST(DebugRequest, DecimalsStartWithADigitSignOrPointAnd64BitNumbersTakeABase) {
  struct Decimal {
    const char *line;
    int found;
    double value;
  } decimals[] = {{R"({"t":"0.25"})", 1, 0.25}, {R"({"t": -1.5e1})", 1, -15}, {R"({"t":.5})", 1, 0.5},
                  {R"({"t":true})", 0, 0},      {R"({"t":,})", 0, 0},         {R"({"u":3})", 0, 0},
                  {R"({"t":)", 0, 0}};
  for (const Decimal &c : decimals) {
    double v = 0;
    EXPECT_EQ(json_get_decimal(c.line, "t", &v), c.found) << c.line;
    // The value counts only when something was found.
    if (c.found) { EXPECT_DOUBLE_EQ(v, c.value) << c.line; }
  }
  struct Wide {
    const char *line;
    long long value;
  } wides[] = {{R"({"s":"0x10"})", 16},         {R"({"s":"-9000000000"})", -9000000000LL},
               {R"({"s":42})", 42},              {R"({"s":"12ab"})", 12},
               {R"({"x":1})", -1},               {R"({"s":"0x7FFFFFFFFFFFFFFF"})", 0x7FFFFFFFFFFFFFFFLL}};
  // The fallback is -1. Reading stops at the first character that does not belong to the number,
  // so "12ab" gives 12.
  for (const Wide &c : wides) EXPECT_EQ(json_get_i64(c.line, "s", -1), c.value) << c.line;
}

// The table fixes which commands can exist: registering attaches a handler to a name already in it
// and adds no names.
TEST(DebugTable, HoldsEveryNameOnceInItsOrderAndRefusesOthers) {
  EXPECT_STREQ(debug_command_row(0).name, "phase_profile");
  EXPECT_STREQ(debug_command_row(313).name, "quit");
  EXPECT_STREQ(debug_command_row(371).name, "overlay_rescan");
  // Past the last row, 371, the name is null instead of an out-of-range read.
  EXPECT_EQ(debug_command_row(372).name, nullptr);
  for (int i = 0; i < DEBUG_COMMAND_COUNT; ++i)
    for (int j = i + 1; j < DEBUG_COMMAND_COUNT; ++j)
      ASSERT_STRNE(debug_command_row(i).name, debug_command_row(j).name) << i << " " << j;
  // A row with a null name ends the list, so it must always be present.
  const DebugCommandRow rows[] = {{"no_such_command", nullptr}, {nullptr, nullptr}};
  // The result is the number of refused rows: 1 here, 0 when all names are known.
  EXPECT_EQ(debug_commands_register(rows), 1);
  EXPECT_EQ(run("{\"cmd\":\"no_such_command\",\"id\":12}"),
            "{\"id\":12,\"ok\":false,\"error\":\"unknown command\"}\n");
  EXPECT_EQ(run("{\"cmd\":\"Frame\",\"id\":3}"), "{\"id\":3,\"ok\":false,\"error\":\"unknown command\"}\n")
      << "names are matched case-sensitively";
}

// ---- Over a socket -------------------------------------------------------------------------

std::atomic<int> g_frame_calls{0};
// Atomic because handlers run on the polling thread while the test thread reads the counts.
std::atomic<int> g_count_calls{0};

// The reply must repeat the id it was given; clients match answers to requests by it.
void cmd_frame(int id, const char *) {
  ++g_frame_calls;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":7}", id);
}
void cmd_count(int id, const char *) {
  ++g_count_calls;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"calls\":%d}", id, g_count_calls.load());
}
// A reply of several megabytes in 64 KiB lines.
void cmd_big(int id, const char *) {
  // 80 lines of 65000 characters give about 5.2 MB, above the 5000000 bytes the test asks for.
  const std::string chunk(65000, 'q');
  for (int i = 0; i < 80; ++i) debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"i\":%d,\"t\":\"%s\"}", id, i, chunk.c_str());
}

// quit's reply goes out before the process ends: a handler doing what quit
// does runs in a child process that owns its own server.
void cmd_quit_like(int id, const char *) {
  // The order matters: the reply is queued, pushed out at once, and only then does the server
  // stop. Left to the normal path it would be sent after the handler returns, and this handler
  // never returns.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
  debug_server_send_reply_now();
  debug_server_shutdown();
  // Ends the child without exit handlers, which it inherited from the test program through fork.
  std::_Exit(0);
}

TEST(DebugServerQuit, TheReplyIsSentBeforeTheProcessEnds) {
  // Chosen before the fork so that both processes know it.
  const int port = qvtest::loopback_free_port();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Registered after the fork, so the handler that ends its process exists in the child's table
    // alone.
    const DebugCommandRow rows[] = {{"quit", cmd_quit_like}, {nullptr, nullptr}};
    debug_commands_register(rows);
    // Codes 3 and 4 tell a server that did not start from a request that never came; the handler
    // itself ends with 0.
    if (debug_server_init(port) != 0) std::_Exit(3);
    for (int i = 0; i < 200000; ++i) {  // bounded: about 40 s
      debug_server_poll();
      usleep(200);
    }
    std::_Exit(4);
  }
  std::string reply;
  // The child may not be listening yet, so an empty reply means try again, with a pause of 50 ms
  // between up to 100 attempts.
  for (int attempt = 0; attempt < 100 && reply.empty(); ++attempt) {
    reply = qvtest::loopback_request(port, "{\"cmd\":\"quit\",\"id\":77}\n");
    if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  int status = -1;
  // Waiting also collects the child, so that no finished process is left behind.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(reply, "{\"id\":77,\"ok\":true}\n");
}


// The first test starts one server for the whole process, and later tests reuse it. Each test has
// its own polling thread, which plays the emulation thread and can be stopped to act out a frozen
// emulator.
class DebugServerSocket : public ::testing::Test {
 protected:
  // Static because each test gets a new fixture object while the server and its port stay the
  // same.
  static int port_;

  void SetUp() override {
    int listening = 0;
    debug_server_get_status(&listening, nullptr, nullptr);
    if (!listening) {
      const DebugCommandRow rows[] = {{"frame", cmd_frame}, {"history", cmd_count}, {"dump_ram", cmd_big},
                                      {nullptr, nullptr}};
      ASSERT_EQ(debug_commands_register(rows), 0);
      port_ = qvtest::loopback_free_port();
      ASSERT_EQ(debug_server_init(port_), 0);
    }
    // The setting lives in the server and outlasts a test, so the 1000 ms that one test sets must
    // not reach the next.
    debug_server_set_busy_timeout_ms(0);
    start_polling();
  }
  // Must join on every path: destroying a thread object that is still joinable ends the process.
  void TearDown() override { stop_polling(); }

  // The emulation thread: polls until stopped.
  void start_polling() {
    // Set before the thread starts, or its loop could see false and end at once.
    polling_ = true;
    poller_ = std::thread([this] {
      while (polling_) {
        debug_server_poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  void stop_polling() {
    polling_ = false;
    // After the join no handler is running, so a test may register commands or compare counts. The
    // check makes a second stop harmless, as when TearDown follows a test that already stopped.
    if (poller_.joinable()) poller_.join();
  }

  static std::string request(const std::string &bytes) {
    std::string reply = qvtest::loopback_request(port_, bytes);
    EXPECT_FALSE(reply.empty()) << "no reply";
    return reply;
  }

  // Every line of a reply parses as JSON.
  static std::vector<qvtest::JsonValue> lines(const std::string &reply) {
    std::vector<qvtest::JsonValue> out;
    size_t at = 0;
    while (at < reply.size()) {
      const size_t nl = reply.find('\n', at);
      EXPECT_NE(nl, std::string::npos) << "every line ends with a newline";
      // Without this break, npos + 1 would wrap to 0 and the loop would start over for ever.
      if (nl == std::string::npos) break;
      qvtest::JsonValue v;
      std::string error;
      EXPECT_TRUE(qvtest::parse_json(reply.substr(at, nl - at), &v, &error)) << error;
      out.push_back(v);
      at = nl + 1;
    }
    return out;
  }

  std::atomic<bool> polling_{false};
  std::thread poller_;
};
int DebugServerSocket::port_ = 0;

TEST_F(DebugServerSocket, AReplyOfSeveralLinesArrivesWholeAndNoReplyClosesTheConnection) {
  // The polling thread looks commands up in the table, so it is stopped while handlers are added.
  stop_polling();
  ASSERT_EQ(debug_commands_register(kDebugThreadTraceCommands), 0);
  ASSERT_EQ(debug_commands_register(kDebugProbeCommands), 0);
  start_polling();
  const std::string reply = request("{\"cmd\":\"probe_trace\",\"id\":12}\n");
  ASSERT_GE(reply.size(), 4u);
  // This reply is one JSON object spread over several lines, each with its own newline. The lines
  // are not JSON by themselves, so they are joined before parsing.
  EXPECT_EQ(reply.substr(reply.size() - 4), "]}\n\n");
  std::string joined;
  for (char c : reply)
    if (c != '\n') joined += c;
  qvtest::JsonValue v;
  std::string error;
  ASSERT_TRUE(qvtest::parse_json(joined, &v, &error)) << error << reply;
  EXPECT_EQ(v.at("id").number, 12);
  const auto start = std::chrono::steady_clock::now();
  // The handler sends nothing. The client would wait up to 10 seconds, so an empty result in under
  // 5 means that the server closed the connection.
  EXPECT_EQ(qvtest::loopback_request(port_, "{\"cmd\":\"synth_recurse\"}\n", 10), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "closed at once";
}

TEST_F(DebugServerSocket, ARequestGetsItsReplyAndTheConnectionCloses) {
  const auto got = lines(request("{\"cmd\":\"frame\",\"id\":5}\n"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].at("id").number, 5);
  EXPECT_TRUE(got[0].at("ok").flag);
  EXPECT_EQ(got[0].at("frame").number, 7);
}

TEST_F(DebugServerSocket, ABareCommandNameRunsWithIdZero) {
  // The blank and the carriage return after the name must be dropped before it is looked up.
  const auto got = lines(request("frame \r\n"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].at("id").number, 0);
  EXPECT_EQ(got[0].at("frame").number, 7);
}

TEST_F(DebugServerSocket, AnUnknownCommandEchoesItsId) {
  // The id stands before the command here, so the order of the keys must not matter.
  const auto got = lines(request("{\"id\":41,\"cmd\":\"not_a_command\"}\n"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].at("id").number, 41);
  EXPECT_FALSE(got[0].at("ok").flag);
  EXPECT_EQ(got[0].at("error").text, "unknown command");
}

TEST_F(DebugServerSocket, PingIsAnsweredByTheSocketThreadWhileTheEmulatorDoesNotPoll) {
  // With nobody polling, an answer can only come from the socket thread.
  stop_polling();
  const int before = g_frame_calls;
  // The second line asks for "frame" and has "ping" only as the value of another key. The socket
  // thread looks for the quoted word anywhere in the line, so this is a pong too and the frame
  // handler never runs.
  for (const char *line : {"{\"cmd\":\"ping\",\"id\":7}\n", "{\"cmd\":\"frame\",\"note\":\"ping\"}\n"}) {
    const auto got = lines(request(line));
    ASSERT_EQ(got.size(), 1u) << line;
    EXPECT_EQ(got[0].at("id").number, 0) << "the socket thread answers with id 0";
    EXPECT_TRUE(got[0].at("pong").flag);
    EXPECT_TRUE(got[0].at("io_thread").flag);
  }
  EXPECT_EQ(g_frame_calls, before) << "a line holding \"ping\" is answered as a ping";
}

TEST_F(DebugServerSocket, OnlyTheFirstLineOfAConnectionIsServed) {
  const int before = g_count_calls;
  // Both lines go out in one request. The count shows that the second was not run, which a missing
  // reply alone would not prove.
  const auto got = lines(request("{\"cmd\":\"history\",\"id\":1}\n{\"cmd\":\"history\",\"id\":2}\n"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].at("id").number, 1);
  EXPECT_EQ(g_count_calls, before + 1);
}

TEST_F(DebugServerSocket, ALineOf8191BytesWithoutANewlineIsServed) {
  std::string line = "{\"cmd\":\"frame\",\"id\":3,\"pad\":\"";
  // Padding fills the line up to 8191 bytes, less the 2 that close the text and the object.
  line.append(8191 - line.size() - 2, 'p');
  line += "\"}";
  ASSERT_EQ(line.size(), 8191u);
  const auto got = lines(request(line));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].at("id").number, 3);
}

TEST_F(DebugServerSocket, AMultiMegabyteReplyArrivesWhole) {
  const std::string reply = request("{\"cmd\":\"dump_ram\",\"id\":9}\n");
  EXPECT_GT(reply.size(), size_t{5000000});
  const auto got = lines(reply);
  ASSERT_EQ(got.size(), 80u);
  // The last line has index 79, so its presence shows that the end of the reply was not cut off.
  EXPECT_EQ(got[79].at("i").number, 79);
}

// A request the emulator did not serve in time gets the busy line but stays
// posted: the emulator may still run it, and its late reply goes to nobody.
// The next line posted takes its place.
TEST_F(DebugServerSocket, ARequestTheSocketThreadGaveUpOnStaysPostedAndMayStillRun) {
  stop_polling();
  // Short enough that the test soon sees the request given up, yet well above the 200 ms pause
  // used further down.
  debug_server_set_busy_timeout_ms(1000);
  const int before = g_count_calls;
  const auto busy = lines(request("{\"cmd\":\"history\",\"id\":4}\n"));
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_FALSE(busy[0].at("ok").flag);
  // The busy line names its field "err", whereas a failed command uses "error".
  EXPECT_EQ(busy[0].at("err").text, "emu busy or frozen");
  start_polling();
  // Waits at most about a second and ends as soon as the late run shows in the count.
  for (int i = 0; i < 200 && g_count_calls == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(g_count_calls, before + 1) << "the given-up request ran later";
  const auto next = lines(request("{\"cmd\":\"frame\",\"id\":6}\n"));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].at("id").number, 6) << "the next request gets its own reply, not the late one";

  // Given up on and never taken: the next line overwrites it.
  stop_polling();
  const int second = g_count_calls;
  ASSERT_FALSE(lines(request("{\"cmd\":\"history\",\"id\":8}\n"))[0].at("ok").flag);
  std::string later;
  // Sent from a second thread because the call blocks until polling starts again. Polling resumes
  // after about 200 ms, inside the 1000 ms limit, so this request is still waiting to be served.
  std::thread client([&] { later = request("{\"cmd\":\"frame\",\"id\":9}\n"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the frame line has replaced it
  start_polling();
  // Joined before the reply is read, since the other thread writes it.
  client.join();
  const auto got = lines(later);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].at("id").number, 9);
  EXPECT_EQ(g_count_calls, second) << "the overwritten request never ran";
}

// ---- Ping while others wait ------------------------------------------------------------------

// A connection that says nothing (or half a line) and stays open.
int idle_client(int port, const char *partial) {
  // The caller owns the returned descriptor and closes it; -1 means that no connection was made.
  const int fd = qvtest::loopback_connect(port);
  if (fd < 0) return -1;
  // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
  // the test process.
  if (partial) send(fd, partial, std::strlen(partial), MSG_NOSIGNAL);
  return fd;
}

// A ping while the server holds other connections: it must come back as
// the socket thread's pong while they still wait (the client gives up after
// 10 s, a third of the time a waiting request is held).
void expect_pong(int port) {
  const std::string reply = qvtest::loopback_request(port, "{\"cmd\":\"ping\",\"id\":3}\n", 10);
  // The id is 0 although 3 was sent, which marks the answer as coming from the socket thread and
  // not from a handler.
  EXPECT_EQ(reply, "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
}

TEST_F(DebugServerSocket, PingIsAnsweredWhileAnotherClientIdles) {
  const int silent = idle_client(port_, nullptr);
  const int half = idle_client(port_, "{\"cmd\":\"fra");
  ASSERT_GE(silent, 0);
  ASSERT_GE(half, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both are held by the server now
  expect_pong(port_);
  // An ordinary request is served meanwhile as well.
  const auto got = lines(request("{\"cmd\":\"frame\",\"id\":21}\n"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].at("id").number, 21);
  close(silent);
  close(half);
}

// The timeout is 0 from SetUp, and the request is still held instead of being given up at once.
// That leaves time for three pings, each on its own connection, before polling resumes.
TEST_F(DebugServerSocket, PingIsAnsweredWhileARequestWaitsForTheEmulator) {
  stop_polling();
  std::string waited;
  std::atomic<bool> answered{false};
  std::thread client([&] {
    waited = qvtest::loopback_request(port_, "{\"cmd\":\"frame\",\"id\":31}\n", 20);
    answered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the request is posted and waits
  for (int i = 0; i < 3; ++i) expect_pong(port_);
  EXPECT_FALSE(answered) << "the pongs came while the request still waited";
  // Another request queues behind the waiting one; both are answered, in
  // the order they came, once the emulation thread polls again.
  std::string queued;
  std::thread third([&] { queued = qvtest::loopback_request(port_, "{\"cmd\":\"frame\",\"id\":32}\n", 20); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  start_polling();
  // Both clients must finish before their replies are read. The ids then show that neither got the
  // other's answer.
  client.join();
  third.join();
  const auto first = lines(waited), next = lines(queued);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(first[0].at("id").number, 31);
  EXPECT_EQ(next[0].at("id").number, 32);
}

TEST_F(DebugServerSocket, AClientThatDoesNotReadItsReplyHoldsNobodyElse) {
  const int slow = idle_client(port_, "{\"cmd\":\"dump_ram\",\"id\":41}\n");  // megabytes it never reads
  ASSERT_GE(slow, 0);
  // Gives the polling thread time to run the command, so that the unread reply is under way when
  // the ping arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  expect_pong(port_);
  // The ping needs only the socket thread; this request also needs the emulation thread, so both
  // must be free of the slow client.
  const auto got = lines(request("{\"cmd\":\"frame\",\"id\":42}\n"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].at("id").number, 42);
  close(slow);
}

}  // namespace
