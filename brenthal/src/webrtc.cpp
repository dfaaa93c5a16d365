/*
 * Runs the three libwebrtc threads of a runtime, forwards log lines to a callback and makes random
 * UUIDs. Runtimes share one process-wide count: the first starts TLS before its threads exist, and
 * the last cleans it up after its threads have stopped.
 */
#include "brenthal/src/webrtc.h"

#include <mutex>

#include "brenthal/src/slack_thread.h"
#include "rtc_base/checks.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/platform_thread_types.h"
#include "rtc_base/ssl_adapter.h"
#include "rtc_base/thread.h"

namespace brenthal {
namespace {

// Serialises the counting of runtimes with TLS start-up and clean-up.
std::mutex& runtime_count_mutex() {
  // Built on first use, so it is ready even for a caller that runs during static initialisation.
  static std::mutex mutex;
  return mutex;
}
int32_t runtime_count = 0;  // guarded by runtime_count_mutex()

// Returns a thread that is already running and named; a failed start stops the program.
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
  // The log stream list holds a raw pointer to this sink, so it must be taken off before the sink
  // goes.
  ~NativeLogSink() override { rtc::LogMessage::RemoveLogToStream(this); }

  void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity) noexcept override {
    fnc_(message, static_cast<int>(severity));
  }
  // Both string forms of the callback are overridden, so a line reaches fnc_ whichever one
  // libwebrtc calls.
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
  {
    std::lock_guard lock(runtime_count_mutex());
    if (runtime_count == 0) RTC_CHECK(rtc::InitializeSSL()) << "Failed to InitializeSSL()";
    ++runtime_count;
  }
  network_thread_ = start_thread(make_slack_thread_with_sockets(), "network_thread");
  worker_thread_ = start_thread(make_slack_thread(), "worker_thread");
  signaling_thread_ = start_thread(make_slack_thread(), "signaling_thread");
}

RtcRuntime::~RtcRuntime() {
  RTC_LOG(LS_VERBOSE) << "~RtcRuntime()";
  // All three threads stop before the count drops, so none of them can still be using TLS during
  // clean-up. With two runtimes alive, the first to go takes the count from 2 to 1 and leaves TLS
  // running.
  worker_thread_->Stop();
  signaling_thread_->Stop();
  network_thread_->Stop();
  {
    std::lock_guard lock(runtime_count_mutex());
    if (--runtime_count == 0) RTC_CHECK(rtc::CleanupSSL()) << "Failed to CleanupSSL()";
  }
  // The thread objects are freed only once every thread has stopped, so a task still running on
  // one never finds another's object gone.
  signaling_thread_.reset();
  worker_thread_.reset();
  network_thread_.reset();
}

int32_t RtcRuntime::live_count() {
  std::lock_guard lock(runtime_count_mutex());
  return runtime_count;
}

std::unique_ptr<LogSink> new_log_sink(LogFunction fnc) {
  auto sink = std::make_unique<NativeLogSink>(std::move(fnc));
  rtc::LogMessage::SetLogToStderr(false);
  rtc::LogMessage::LogToDebug(rtc::LS_NONE);
  // Registers at the lowest severity, so filtering is left to the callback, which runs on
  // whichever thread logs. Forwarding lasts only as long as the caller keeps the returned sink.
  rtc::LogMessage::AddLogToStream(sink.get(), rtc::LS_VERBOSE);
  return sink;
}

std::string create_random_uuid() { return rtc::CreateRandomUuid(); }

}  // namespace brenthal
