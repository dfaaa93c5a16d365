// The runtime: its threads, side by side with others and after them, and the log sink.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "brenthal/src/runtime/log_routing.h"
#include "brenthal/src/runtime/webrtc.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace brenthal {
namespace {

TEST(RtcRuntime, RuntimesSideBySideAndOneAfterOthersWentEachRunTheirThreads) {
  auto runs = [](const RtcRuntime& runtime) {
    for (auto* thread :
         {runtime.network_thread(), runtime.worker_thread(), runtime.signaling_thread()}) {
      if (!thread->BlockingCall([thread] { return thread->IsCurrent(); })) return false;
    }
    return true;
  };
  {
    auto first = RtcRuntime::create();
    auto second = RtcRuntime::create();
    EXPECT_NE(first->network_thread(), second->network_thread());
    // One thread is network and worker: a packet wakes one thread, not two.
    EXPECT_EQ(first->worker_thread(), first->network_thread());
    EXPECT_NE(first->worker_thread(), first->signaling_thread());
    first.reset();
    EXPECT_TRUE(runs(*second)) << "one runtime's end leaves the other's threads alone";
  }
  auto again = RtcRuntime::create();
  EXPECT_TRUE(runs(*again));
}

std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (auto* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

TEST(RtcRuntime, NamesItsThreads) {
  auto runtime = RtcRuntime::create();
  auto names = thread_names();
  // Linux keeps 15 characters of a thread name.
  for (std::string expected : {"network_thread", "signaling_threa"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end())
        << expected << " among " << ::testing::PrintToString(names);
  EXPECT_EQ(std::find(names.begin(), names.end(), "worker_thread"), names.end())
      << "a worker thread of its own among " << ::testing::PrintToString(names);
}

TEST(RtcRuntime, CreatesUuidsOfVersion4) {
  auto a = create_random_uuid();
  auto b = create_random_uuid();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a[8], '-');
  EXPECT_EQ(a[14], '4');
  EXPECT_TRUE(std::string("89ab").find(a[19]) != std::string::npos) << a;
}

TEST(LogSink, VerboseLinesReachTheClosureWithTheirSeverity) {
  std::mutex mutex;
  std::vector<std::pair<std::string, int>> lines;
  std::string quiet;
  {
    auto sink = new_log_sink([&](std::string message, int severity) {
      std::lock_guard lock(mutex);
      lines.emplace_back(std::move(message), severity);
    });
    // Every bridge object logs its birth and death at verbose severity.
    ::testing::internal::CaptureStderr();
    auto runtime = RtcRuntime::create();
    runtime.reset();
    quiet = ::testing::internal::GetCapturedStderr();
  }
  std::lock_guard lock(mutex);
  EXPECT_TRUE(quiet.empty()) << quiet;
  bool seen = false;
  for (const auto& [message, severity] : lines)
    if (message.find("~RtcRuntime()") != std::string::npos) {
      seen = true;
      EXPECT_EQ(severity, 0);
    }
  EXPECT_TRUE(seen);
}

TEST(LogRouting, SessionSecretsNeverGoAboveDebug) {
  struct Case {
    std::string message;
    int severity;
    spdlog::level::level_enum level;
  };
  const Case cases[] = {
      {"plain verbose", 0, spdlog::level::trace},
      {"plain info", 1, spdlog::level::info},
      {"plain warning", 2, spdlog::level::warn},
      {"plain error", 3, spdlog::level::err},
      {"none", 4, spdlog::level::off},
      {"Failed to parse: a=ice-pwd:secretsecret", 3, spdlog::level::debug},
      {"remote ufrag abcd", 2, spdlog::level::debug},
      {"a=fingerprint:sha-256 AA:BB", 1, spdlog::level::debug},
      {"v=0\r\no=- 1 2 IN IP4 127.0.0.1", 2, spdlog::level::debug},
      {"a=ice-pwd:secret at verbose", 0, spdlog::level::trace},
  };
  for (const auto& c : cases) EXPECT_EQ(log_level_for(c.message, c.severity), c.level) << c.message;
}

// A routed sink asks libwebrtc only for the lines its logger can write: none of those is held
// back (a secret's line goes out at debug, whatever its severity), and every line held back is
// one the logger would drop.
TEST(LogRouting, TheSinksSeverityFloorHoldsBackOnlyLinesTheLoggerDrops) {
  const spdlog::level::level_enum levels[] = {spdlog::level::trace, spdlog::level::debug,
                                               spdlog::level::info,  spdlog::level::warn,
                                               spdlog::level::err,   spdlog::level::off};
  for (auto level : levels) {
    const int floor = webrtc_log_floor(level);
    for (const char* message : {"plain line", "remote ufrag abcd"}) {
      for (int severity = 0; severity <= 3; ++severity) {
        const auto written = log_level_for(message, severity);
        const bool logger_writes = written != spdlog::level::off && written >= level;
        if (logger_writes)
          EXPECT_GE(severity, floor) << message << " at " << severity << ", logger level " << level;
        if (severity < floor) EXPECT_FALSE(logger_writes) << message << " at " << severity;
      }
    }
  }
  EXPECT_EQ(webrtc_log_floor(spdlog::level::info), 1);  // verbose lines are held back
}

// A sink gets the lines of its severity and above, and no others.
TEST(LogRouting, ASinkGetsTheLinesOfItsSeverityAndAbove) {
  for (int floor = 0; floor <= 4; ++floor) {
    std::mutex mutex;
    std::vector<int> severities;
    {
      auto sink = new_log_sink(
          [&](std::string message, int severity) {
            std::lock_guard lock(mutex);
            if (message.find("floor line") != std::string::npos) severities.push_back(severity);
          },
          floor);
      RTC_LOG(LS_VERBOSE) << "floor line";
      RTC_LOG(LS_INFO) << "floor line";
      RTC_LOG(LS_WARNING) << "floor line";
      RTC_LOG(LS_ERROR) << "floor line";
    }
    std::vector<int> expected;
    for (int severity = floor; severity <= 3; ++severity) expected.push_back(severity);
    std::lock_guard lock(mutex);
    EXPECT_EQ(severities, expected) << "floor " << floor;
  }
}

// A line is built (its streamed arguments evaluated) only when some output takes its severity:
// this sink, or another one already registered (the test run's own routing).
TEST(LogRouting, ALineNoOutputTakesIsNeverBuilt) {
  const int others = rtc::LogMessage::GetMinLogSeverity();
  for (int floor = 0; floor <= 4; ++floor) {
    std::vector<int> built;
    auto build = [&](int severity) {
      built.push_back(severity);
      return "gated line";
    };
    {
      auto sink = new_log_sink([](std::string, int) {}, floor);
      RTC_LOG(LS_VERBOSE) << build(0);
      RTC_LOG(LS_INFO) << build(1);
      RTC_LOG(LS_WARNING) << build(2);
      RTC_LOG(LS_ERROR) << build(3);
    }
    std::vector<int> expected;
    for (int severity = std::min(floor, others); severity <= 3; ++severity)
      expected.push_back(severity);
    EXPECT_EQ(built, expected) << "floor " << floor << ", other outputs from " << others;
  }
}

// The routed lines follow the log as it is set up at each line: none while every logger is
// dropped (a test's clean-up), the new default logger's once there is one again.
TEST(LogRouting, FollowsTheLogSetUpAndOutlivesItsAbsence) {
  const auto previous_root = spdlog::default_logger();
  const auto previous_webrtc = spdlog::get("webrtc");
  auto route = route_webrtc_log();
  spdlog::drop_all();
  auto late = route_webrtc_log();  // routed while there is no log at all
  RTC_LOG(LS_ERROR) << "routed into no log";
  std::ostringstream out;
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("", std::make_shared<spdlog::sinks::ostream_sink_mt>(out)));
  RTC_LOG(LS_ERROR) << "routed into the new log";
  spdlog::drop_all();
  spdlog::set_default_logger(previous_root);
  if (previous_webrtc) spdlog::register_logger(previous_webrtc);
  EXPECT_NE(out.str().find("routed into the new log"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("routed into no log"), std::string::npos);
}

// libwebrtc's threads outlive main(): a line they log while the process exits, after the log's
// registry is gone, is dropped rather than written through freed memory.
TEST(LogRouting, LinesLoggedWhileTheProcessExitsAreDropped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        spdlog::drop_all();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>(
            "", std::make_shared<spdlog::sinks::null_sink_mt>()));
        [[maybe_unused]] auto* route = route_webrtc_log().release();
        for (int i = 0; i < 4; ++i)
          std::thread([] {
            for (;;) RTC_LOG(LS_ERROR) << "a line while the process exits";
          }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brenthal
