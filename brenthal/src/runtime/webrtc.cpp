#include "brenthal/src/runtime/webrtc.h"

#include <algorithm>

#include "brenthal/src/runtime/slack_thread.h"
#include "rtc_base/checks.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/platform_thread_types.h"
#include "rtc_base/ssl_adapter.h"
#include "rtc_base/thread.h"

namespace brenthal {
namespace {

std::unique_ptr<rtc::Thread> start_thread(std::unique_ptr<rtc::Thread> thread, const char* name) {
  thread->SetName(name, nullptr);
  RTC_CHECK(thread->Start()) << "Failed to start " << name;
  // The thread names itself when it starts running; make sure it has before going on.
  thread->BlockingCall([name] { rtc::SetCurrentThreadName(name); });
  return thread;
}

class NativeLogSink final : public LogSink, public rtc::LogSink {
 public:
  explicit NativeLogSink(LogFunction fnc) : fnc_(std::move(fnc)) {}
  ~NativeLogSink() override { rtc::LogMessage::RemoveLogToStream(this); }

  void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity) noexcept override {
    fnc_(message, static_cast<int>(severity));
  }
  void OnLogMessage(absl::string_view message, rtc::LoggingSeverity severity) noexcept override {
    fnc_(std::string(message), static_cast<int>(severity));
  }
  // Lines without a severity are not forwarded.
  void OnLogMessage(const std::string&) override {}
  void OnLogMessage(absl::string_view) override {}

 private:
  const LogFunction fnc_;
};

}  // namespace

std::shared_ptr<RtcRuntime> RtcRuntime::create() {
  return std::shared_ptr<RtcRuntime>(new RtcRuntime());
}

RtcRuntime::RtcRuntime() {
  RTC_LOG(LS_VERBOSE) << "RtcRuntime()";
  // OpenSSL's start-up, which any thread may ask for again: it is done once for the process.
  // Its clean-up (rtc::CleanupSSL) does nothing since OpenSSL 1.1 cleans up at exit itself.
  RTC_CHECK(rtc::InitializeSSL()) << "Failed to InitializeSSL()";
  network_thread_ = start_thread(make_slack_thread_with_sockets(), "network_thread");
  signaling_thread_ = start_thread(make_slack_thread(), "signaling_thread");
}

RtcRuntime::~RtcRuntime() {
  RTC_LOG(LS_VERBOSE) << "~RtcRuntime()";
  signaling_thread_->Stop();
  network_thread_->Stop();
  signaling_thread_.reset();
  network_thread_.reset();
}

std::unique_ptr<LogSink> new_log_sink(LogFunction fnc, int min_severity) {
  auto sink = std::make_unique<NativeLogSink>(std::move(fnc));
  rtc::LogMessage::SetLogToStderr(false);
  rtc::LogMessage::LogToDebug(rtc::LS_NONE);
  rtc::LogMessage::AddLogToStream(
      sink.get(), static_cast<rtc::LoggingSeverity>(std::clamp(min_severity, 0, 4)));
  return sink;
}

std::string create_random_uuid() { return rtc::CreateRandomUuid(); }

}  // namespace brenthal
