/*
 * Wraps libwebrtc's descriptions and candidates in owning objects, so that users of the header
 * need no libwebrtc headers. The two create functions parse text and turn a parse error into the
 * serialised error text. An IceCandidate guards its pointer with a mutex because it is shared and
 * can be emptied by take(); SessionDescription has no lock and relies on its single owner.
 */
#include "brenthal/src/sdp/jsep.h"

#include "api/candidate.h"
#include "api/jsep.h"

namespace brenthal {

SessionDescription::SessionDescription(
    std::unique_ptr<webrtc::SessionDescriptionInterface> description)
    : description_(std::move(description)) {}

SessionDescription::~SessionDescription() = default;

SdpType SessionDescription::sdp_type() const {
  // The cast carries the number over unchanged, so SdpType must keep the same values as
  // webrtc::SdpType. create_session_description relies on this in the other direction.
  return static_cast<SdpType>(description_->GetType());
}

std::string SessionDescription::sdp_text() const {
  std::string text;
  description_->ToString(&text);
  return text;
}

// Callable on an rvalue only, so the caller has to write std::move. Afterwards description_ is
// null, and the other methods, which dereference it unchecked, must not be called.
std::unique_ptr<webrtc::SessionDescriptionInterface> SessionDescription::take_native() && {
  return std::move(description_);
}

std::unique_ptr<SessionDescription> SessionDescription::clone() const {
  return std::make_unique<SessionDescription>(description_->Clone());
}

IceCandidate::IceCandidate(std::unique_ptr<webrtc::IceCandidateInterface> candidate)
    : candidate_(std::move(candidate)) {}

IceCandidate::~IceCandidate() = default;

std::string IceCandidate::sdp_mid() const {
  std::lock_guard lock(mutex_);
  return candidate_ ? candidate_->sdp_mid() : std::string();
}

int32_t IceCandidate::sdp_mline_index() const {
  std::lock_guard lock(mutex_);
  return candidate_ ? candidate_->sdp_mline_index() : -1;
}

std::string IceCandidate::candidate_text() const {
  std::lock_guard lock(mutex_);
  std::string text;
  if (candidate_) candidate_->ToString(&text);
  return text;
}

bool IceCandidate::empty() const {
  std::lock_guard lock(mutex_);
  return candidate_ == nullptr;
}

// Moving out under the lock leaves null behind, so of several concurrent callers one gets the
// candidate and the rest get null. The getters then give their empty values.
std::unique_ptr<webrtc::IceCandidateInterface> IceCandidate::take() {
  std::lock_guard lock(mutex_);
  return std::move(candidate_);
}

// Copies the candidate, so this object does not depend on the lifetime of the event's argument.
Candidate::Candidate(const cricket::Candidate& candidate)
    : candidate_(std::make_unique<cricket::Candidate>(candidate)) {}

Candidate::~Candidate() = default;

// The URI form puts an IPv6 literal in brackets, such as "[::1]"; IPv4 addresses and host names
// stay bare.
std::string Candidate::address() const { return candidate_->address().HostAsURIString(); }
int Candidate::port() const { return candidate_->address().port(); }
std::string Candidate::protocol() const { return candidate_->protocol(); }
std::string Candidate::type() const { return candidate_->type(); }
uint32_t Candidate::priority() const { return candidate_->priority(); }
std::string Candidate::foundation() const { return candidate_->foundation(); }

Fallible<std::unique_ptr<SessionDescription>> create_session_description(SdpType type,
                                                                         const std::string& sdp) {
  webrtc::SdpParseError error;
  auto description =
      webrtc::CreateSessionDescription(static_cast<webrtc::SdpType>(type), sdp, &error);
  if (!description)
    return std::unexpected(
        serialize_sdp_error({.line = error.line, .description = error.description}));
  return std::make_unique<SessionDescription>(std::move(description));
}

Fallible<std::shared_ptr<IceCandidate>> create_ice_candidate(const std::string& sdp_mid,
                                                             int32_t sdp_mline_index,
                                                             const std::string& candidate) {
  webrtc::SdpParseError error;
  // CreateIceCandidate returns a raw pointer that the caller owns, so it goes straight into a
  // unique_ptr; null means the text did not parse and `error` says why.
  std::unique_ptr<webrtc::IceCandidateInterface> parsed(
      webrtc::CreateIceCandidate(sdp_mid, sdp_mline_index, candidate, &error));
  if (!parsed)
    return std::unexpected(
        serialize_sdp_error({.line = error.line, .description = error.description}));
  return std::make_shared<IceCandidate>(std::move(parsed));
}

}  // namespace brenthal
