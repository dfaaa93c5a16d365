// Bridge-internal: the observers that carry libwebrtc's answers to create-offer/answer and
// set-local/remote-description back to the caller's completions, and the RTCError conversion.
//
// Each observer owns the caller's PeerContext until it completes and hands it back exactly once;
// libwebrtc calls it on the signaling thread. An observer destroyed before completing drops the
// context. A completion that throws ends the process (the entries are noexcept). Includes libwebrtc
// headers: bridge .cpp files only.

#pragma once

#include <memory>
#include <utility>

#include "api/jsep.h"
#include "api/rtc_error.h"
#include "api/set_local_description_observer_interface.h"
#include "api/set_remote_description_observer_interface.h"
#include "brenthal/src/events/callbacks.h"
#include "brenthal/src/sdp/jsep.h"

namespace brenthal {

[[nodiscard]] inline RtcError to_rtc_error(const webrtc::RTCError& error) {
  RtcError out;
  out.error_type = static_cast<uint32_t>(error.type());
  out.error_detail = static_cast<uint32_t>(error.error_detail());
  out.message = error.message();
  if (auto cause = error.sctp_cause_code()) {
    out.has_sctp_cause_code = true;
    out.sctp_cause_code = *cause;
  }
  return out;
}

// The failure text of a call that libwebrtc refused at once.
[[nodiscard]] inline std::string rtc_error_text(const webrtc::RTCError& error) {
  return serialize_rtc_error(to_rtc_error(error));
}

class NativeCreateSdpObserver : public webrtc::CreateSessionDescriptionObserver {
 public:
  NativeCreateSdpObserver(PeerContext context, CreateSdpCompletion completion)
      : context_(std::move(context)), completion_(std::move(completion)) {}

  void OnSuccess(webrtc::SessionDescriptionInterface* desc) noexcept override {
    auto description = std::make_unique<SessionDescription>(
        std::unique_ptr<webrtc::SessionDescriptionInterface>(desc));
    completion_.on_success(std::move(context_), std::move(description));
  }
  void OnFailure(webrtc::RTCError error) noexcept override {
    completion_.on_error(std::move(context_), to_rtc_error(error));
  }

 private:
  PeerContext context_;
  CreateSdpCompletion completion_;
};

class NativeSetLocalSdpObserver : public webrtc::SetLocalDescriptionObserverInterface {
 public:
  NativeSetLocalSdpObserver(PeerContext context, RtcErrorCompletion on_complete)
      : context_(std::move(context)), on_complete_(std::move(on_complete)) {}
  void OnSetLocalDescriptionComplete(webrtc::RTCError error) noexcept override {
    on_complete_(std::move(context_), to_rtc_error(error));
  }

 private:
  PeerContext context_;
  RtcErrorCompletion on_complete_;
};

class NativeSetRemoteSdpObserver : public webrtc::SetRemoteDescriptionObserverInterface {
 public:
  NativeSetRemoteSdpObserver(PeerContext context, RtcErrorCompletion on_complete)
      : context_(std::move(context)), on_complete_(std::move(on_complete)) {}
  void OnSetRemoteDescriptionComplete(webrtc::RTCError error) noexcept override {
    on_complete_(std::move(context_), to_rtc_error(error));
  }

 private:
  PeerContext context_;
  RtcErrorCompletion on_complete_;
};

}  // namespace brenthal
