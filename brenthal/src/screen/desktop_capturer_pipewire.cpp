/*
 * Feeds libwebrtc's capturer interface from the portal session and the PipeWire stream it leads
 * to. Start sends the request; the session's reply arrives in on_answer, which opens the stream,
 * and from then on CaptureFrame lends out the stream's buffers without copying. A refusal, a
 * failed open or a closed session sets ended_, which is not cleared again, so later captures
 * report a permanent error.
 */
#include "brenthal/src/screen/desktop_capturer_pipewire.h"

#include "modules/desktop_capture/desktop_frame.h"
#include "rtc_base/logging.h"

namespace brenthal {
namespace {

// A frame that is the stream's buffer: given back to the stream when destroyed.
class StreamFrame final : public webrtc::DesktopFrame {
 public:
  StreamFrame(PipeWireStream& stream, const PipeWireStream::Frame& frame)
      : webrtc::DesktopFrame(webrtc::DesktopSize(frame.width, frame.height), frame.stride,
                             // Read only: nothing on this path draws into a frame.
                             const_cast<uint8_t*>(frame.data), nullptr),
        stream_(stream) {}
  // Uses the stream by reference, so the frame has to be destroyed before the capturer drops its
  // stream.
  ~StreamFrame() override { stream_.release(); }

 private:
  PipeWireStream& stream_;
};

}  // namespace

PipeWireCapturer::PipeWireCapturer(ScreenCastSession::Options options)
    : session_(
          std::move(options),
          [this](PortalAnswer answer, int fd, uint32_t node) { on_answer(answer, fd, node); },
          [this] {
            ended_ = true;
            stream_.reset();
          }) {}

// The session is declared last and would be destroyed first; resetting here stops the stream
// before the portal session closes.
PipeWireCapturer::~PipeWireCapturer() { stream_.reset(); }

void PipeWireCapturer::Start(Callback* callback) {
  callback_ = callback;
  session_.start();
}

void PipeWireCapturer::CaptureFrame() {
  if (ended_ || (stream_ && stream_->failed())) {
    callback_->OnCaptureResult(Result::ERROR_PERMANENT, nullptr);
    return;
  }
  // Releasing a frame does not discard it while it is still the newest, so an unchanged screen
  // yields the same picture again rather than a temporary error.
  const auto frame = stream_ ? stream_->acquire() : std::nullopt;
  if (!frame) {
    callback_->OnCaptureResult(Result::ERROR_TEMPORARY, nullptr);
    return;
  }
  callback_->OnCaptureResult(Result::SUCCESS, std::make_unique<StreamFrame>(*stream_, *frame));
}

bool PipeWireCapturer::GetSourceList(SourceList* sources) {
  sources->push_back({1, ""});
  return true;
}

bool PipeWireCapturer::SelectSource(SourceId /*id*/) { return true; }

void PipeWireCapturer::on_answer(PortalAnswer answer, int fd, uint32_t node) {
  answer_ = answer;
  if (answer != PortalAnswer::Granted) {
    ended_ = true;
    return;
  }
  auto stream = PipeWireStream::open(fd, node);
  if (!stream) {
    RTC_LOG(LS_ERROR) << "screen capture: " << stream.error();
    // Replaces the Granted set above: the person agreed, but without a stream no frame can follow.
    answer_ = PortalAnswer::Failed;
    ended_ = true;
    return;
  }
  stream_ = std::move(*stream);
}

}  // namespace brenthal
