// Outside text in a record never breaks the log's one-record-per-line form: line breaks, terminal
// escapes and bytes that are not UTF-8 are written as escapes.

#include "apps/desktop/src/services/logging/log_escape.h"
#include "apps/desktop/src/services/logging/log_setup.h"
#include "core/call/engine.h"
#include "core/call/transcript_message.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/testing/call_test_support.h"
#include "platform/livekit/testing/fake_room.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvix_desktop::logging {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LogEscape, ControlsSeparatorsAndBrokenUtf8BecomeEscapes) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  const Case cases[] = {
      {"joined room r1", "joined room r1"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa7", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa7"},
      {R"(C:\path "quoted")", R"(C:\path "quoted")"},  // backslashes and quotes stay
      {"a\nb\r\nc\td", R"(a\nb\r\nc\td)"},
      {"\x1b[2J\x1b]0;title\x07", R"(\x1b[2J\x1b]0;title\x07)"},
      {std::string_view("nul\0del\x7f", 8), R"(nul\x00del\x7f)"},
      {"csi\xc2\x9b" "31m nel\xc2\x85", R"(csi\u{9b}31m nel\u{85})"},  // C1 controls
      {"line\xe2\x80\xa8para\xe2\x80\xa9", R"(line\u{2028}para\u{2029})"},
      {"\xff\xfe", R"(\xff\xfe)"},
      {"cut \xe2\x82", R"(cut \xe2\x82)"},                 // sequence cut short
      {"over \xc0\xaf", R"(over \xc0\xaf)"},               // overlong "/"
      {"half \xed\xa0\x80", R"(half \xed\xa0\x80)"},       // a surrogate
      {"big \xf4\x90\x80\x80", R"(big \xf4\x90\x80\x80)"},  // beyond U+10FFFF
      {"stray \x80 e\xcc\x81", "stray \\x80 e\xcc\x81"},  // a combining mark is text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_log_text(c.text), c.written) << c.text;
    EXPECT_EQ(needs_log_escape(c.text), c.text != c.written) << c.text;
  }
}

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A transcript packet from a member, unreadable on purpose, whose error text repeats the
// member's string: a forged record after a line feed, a carriage return and terminal escapes.
// The member's identity is not UTF-8.
constexpr std::string_view kForger = "mallory\xff\xc3";
constexpr std::string_view kForgedPacket =
    R"({"type":"x\n2026-12-19T00:00:00.000000Z info  orvix_core: forged\r\u001b[31mred\u001b]0;t\u0007"})";

// Joins an engine to a fake room, lets the forger's packet reach its data-packet handling and
// waits until the engine has logged it. Runs in a child: it installs the process's logging.
int log_a_forged_packet(const fs::path& log_file) {
  orvix_core::runtime::testing::FakeSteadyClock clock;
  auto bus = livekit::testing::FakeRoomBus::create();
  bus->add_token("tok", {.room = "r1", .identity = "bob", .name = "Bob"});
  bus->add_participant("r1", {.identity = std::string(kForger), .name = "Mallory"});
  auto torn_down = std::make_shared<orvix_core::runtime::Event>();
  auto engine = orvix_core::call::Engine::start(
      {.connector = bus->connector(), .clock = &clock, .torn_down = torn_down});
  if (!engine) return 4;
  orvix_core::testing::EventWatcher events(*(*engine)->take_events());
  (*engine)->join_room({.identity = "bob", .url = "wss://m.test", .token = "tok"});
  if (!events.wait_for<orvix_core::call::event::Connected>()) return 5;
  bus->inject_data("r1", std::string(kForger),
                   std::vector<std::uint8_t>(kForgedPacket.begin(), kForgedPacket.end()),
                   std::string(orvix_core::call::kTranscriptTopic));
  const bool logged = orvix_core::testing::eventually(
      [&] { return read(log_file).find("transcript message") != std::string::npos; }, 5s);
  engine->reset();
  (void)orvix_core::testing::eventually([&] { return torn_down->is_set(); }, 5s);
  return logged ? 0 : 6;
}

TEST(LogEscapeDeathTest, AMembersPacketCannotForgeLogLines) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child is a new run of this binary: it finds the folder its parent chose (one per run, so
  // that runs from other checkouts at the same moment keep apart) in the environment.
  constexpr const char* kFolderVariable = "ORVIX_LOG_ESCAPE_TEST_FOLDER";
  if (std::getenv(kFolderVariable) == nullptr) {
    const fs::path chosen =
        fs::temp_directory_path() / ("orvix-log-escape-test-" + std::to_string(::getpid()));
    ::setenv(kFolderVariable, chosen.c_str(), 1);
  }
  const fs::path state = std::getenv(kFolderVariable);
  fs::remove_all(state);
  const fs::path log_file = state / "Orvix" / "Logs" / "orvix.log";
  const std::string state_text = state.string();
  EXPECT_EXIT(
      {
        auto installed = install_logging({.filter_variable = "orvix_core=debug",
                                          .xdg_state_home = state_text.c_str(),
                                          .stderr_is_terminal = false});
        if (!installed || !installed->file) std::exit(3);
        start_log_file();  // as a run does once it holds its data folder
        if (log_file_waiting() || !fs::exists(log_file)) std::exit(3);
        const int code = log_a_forged_packet(log_file);
        spdlog::shutdown();
        std::exit(code);
      },
      testing::ExitedWithCode(0), "");
  const std::string log = read(log_file);
  fs::remove_all(state);

  std::istringstream lines(log);
  std::vector<std::string> about_packet;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.starts_with("2026-12-19T00:00:00")) << "forged record: " << line;
    if (line.find("forged") != std::string::npos) about_packet.push_back(line);
  }
  ASSERT_EQ(about_packet.size(), 1u) << log;
  const std::string& line = about_packet.front();
  EXPECT_NE(line.find("Z warning orvix_core: transcript message: unknown variant `x\\n2026-12-19T"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("forged\\r\\x1b[31mred\\x1b]0;t\\x07`"), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(" by=mallory\\xff\\xc3")) << line;
  EXPECT_EQ(log.find_first_of("\r\x1b\x07"), std::string::npos) << log;
  EXPECT_FALSE(needs_log_escape(line)) << "the whole record is plain UTF-8 text";
}

}  // namespace
}  // namespace orvix_desktop::logging
