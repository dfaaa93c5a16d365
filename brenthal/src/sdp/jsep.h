// Session descriptions and ICE candidates as the bridge's users hold them.
//
// `create_session_description` and `create_ice_candidate` parse SDP texts; they fail with the
// SDP parse error text (rtc_error.h), never with an empty object. SessionDescription has one
// owner; IceCandidate and Candidate are shared. Any thread.

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "brenthal/src/events/states.h"
#include "brenthal/src/runtime/rtc_error.h"

namespace cricket {
class Candidate;
}
namespace webrtc {
class IceCandidateInterface;
class SessionDescriptionInterface;
}  // namespace webrtc

namespace brenthal {

class SessionDescription {
 public:
  // Bridge-internal: takes ownership of `description` (not null).
  explicit SessionDescription(std::unique_ptr<webrtc::SessionDescriptionInterface> description);
  ~SessionDescription();
  SessionDescription(const SessionDescription&) = delete;
  SessionDescription& operator=(const SessionDescription&) = delete;

  [[nodiscard]] SdpType sdp_type() const;
  // libwebrtc's serialisation of the whole description.
  [[nodiscard]] std::string sdp_text() const;
  [[nodiscard]] std::unique_ptr<SessionDescription> clone() const;

  [[nodiscard]] const webrtc::SessionDescriptionInterface& native() const { return *description_; }
  // Bridge-internal: hands libwebrtc's description over; the object is spent afterwards.
  [[nodiscard]] std::unique_ptr<webrtc::SessionDescriptionInterface> take_native() &&;

 private:
  std::unique_ptr<webrtc::SessionDescriptionInterface> description_;
};

class IceCandidate {
 public:
  // Bridge-internal: takes ownership of `candidate` (not null).
  explicit IceCandidate(std::unique_ptr<webrtc::IceCandidateInterface> candidate);
  ~IceCandidate();
  IceCandidate(const IceCandidate&) = delete;
  IceCandidate& operator=(const IceCandidate&) = delete;

  // Empty text / -1 / empty text once the candidate has been handed to a peer connection.
  [[nodiscard]] std::string sdp_mid() const;
  [[nodiscard]] int32_t sdp_mline_index() const;
  // The candidate in SDP attribute form ("candidate:..."), username fragment included.
  [[nodiscard]] std::string candidate_text() const;
  [[nodiscard]] bool empty() const;

  // Bridge-internal: moves the candidate out (null when already taken).
  [[nodiscard]] std::unique_ptr<webrtc::IceCandidateInterface> take();

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<webrtc::IceCandidateInterface> candidate_;  // guarded by mutex_
};

// A copy of one libwebrtc candidate (from candidate-removed and candidate-pair events).
class Candidate {
 public:
  explicit Candidate(const cricket::Candidate& candidate);
  ~Candidate();
  Candidate(const Candidate&) = delete;
  Candidate& operator=(const Candidate&) = delete;

  [[nodiscard]] std::string address() const;  // IP address or host name
  [[nodiscard]] int port() const;
  [[nodiscard]] std::string protocol() const;  // "udp", "tcp", ...
  [[nodiscard]] std::string type() const;      // "local", "stun", "prflx", "relay"
  [[nodiscard]] uint32_t priority() const;
  [[nodiscard]] std::string foundation() const;

 private:
  const std::unique_ptr<cricket::Candidate> candidate_;
};

[[nodiscard]] Fallible<std::unique_ptr<SessionDescription>> create_session_description(
    SdpType type, const std::string& sdp);

[[nodiscard]] Fallible<std::shared_ptr<IceCandidate>> create_ice_candidate(
    const std::string& sdp_mid, int32_t sdp_mline_index, const std::string& candidate);

}  // namespace brenthal
