// Routes libwebrtc's log into the application log for the whole test run, so that test output
// shows warnings and errors only (libwebrtc's verbose lines go to trace level).

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include "brenthal/src/runtime/log_routing.h"

namespace {

class WebRtcLogEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    sink_ = brenthal::route_webrtc_log();
    spdlog::get("webrtc")->set_level(spdlog::level::warn);
  }
  void TearDown() override { sink_.reset(); }

 private:
  std::unique_ptr<brenthal::LogSink> sink_;
};

[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WebRtcLogEnvironment);

}  // namespace
