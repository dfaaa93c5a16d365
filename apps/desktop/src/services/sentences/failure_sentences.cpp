/*
 * Chooses fixed sentences for failed service requests, failed joins and ended calls. A service
 * error is sorted by the alternative it holds, a failed join by its flags and room error kind, and
 * a disconnect by its reason name. The two logging functions write the details as a warning first
 * and then return the sentence for the caller to show.
 */
#include "apps/desktop/src/services/sentences/failure_sentences.h"

#include "apps/desktop/src/services/logging/logger.h"

namespace orvix_desktop::sentences {
namespace {

namespace http = orvix_core::http;

std::string_view transport_sentence(const http::TransportError& error) {
  // Tested before the kind, so a connection that failed over its certificate names that cause
  // instead of reading as an unreachable service.
  if (error.tls == http::TlsFailure::Certificate) return kCertificateNotTrusted;
  switch (error.kind) {
    case http::TransportKind::Connect:
    case http::TransportKind::Request:
    case http::TransportKind::Body:
      return kCantReachOrvix;
    case http::TransportKind::Timeout:
      return kOrvixTooSlow;
    case http::TransportKind::Decode:
    case http::TransportKind::Redirect:
      return kOrvixAnswerUnreadable;
    case http::TransportKind::Builder:
      return kRequestNotMade;
  }
  // The switch has no default, so a compiler can warn when a new kind lacks a case; a value
  // outside the list ends up here.
  return kCantReachOrvix;
}

}  // namespace

std::string failure_sentence(const http::ServiceError& error) {
  return std::visit(
      [](const auto& kind) -> std::string {
        using T = std::decay_t<decltype(kind)>;
        // This is the one alternative whose own text is shown.
        if constexpr (std::is_same_v<T, http::RequestError>) {
          return kind.message;
        } else if constexpr (std::is_same_v<T, http::Unreachable>) {
          // The cause may be absent, so it is tested before it is read.
          if (kind.cause && kind.cause->tls == http::TlsFailure::Certificate) {
            return std::string(kCertificateNotTrusted);
          }
          return std::string(kCantReachOrvix);
        } else if constexpr (std::is_same_v<T, http::TransportError>) {
          return std::string(transport_sentence(kind));
        } else {
          // Any other alternative of the error lands here.
          return std::string(kRequestNotMade);
        }
      },
      error.kind());
}

std::string logged_failure_sentence(std::string_view what, const http::ServiceError& error) {
  logging::logger(logging::Target::Program)->warn("{}: {}", what, error.debug_string());
  return failure_sentence(error);
}

std::string logged_unreadable_answer(std::string_view what, std::string_view detail) {
  logging::logger(logging::Target::Program)->warn("{}: the answer does not read: {}", what, detail);
  return std::string(kOrvixAnswerUnreadable);
}

std::string_view connect_failure_sentence(const orvix_core::call::event::ConnectFailed& failure) {
  if (failure.certificate_refused) return kCallCertificateNotTrusted;
  // Without a room error kind there is nothing to sort by, so the failure counts as one on this
  // computer.
  if (!failure.room_kind) return kCallNotStarted;
  switch (*failure.room_kind) {
    case livekit::ErrorKind::Unreachable:
    case livekit::ErrorKind::Timeout:
    case livekit::ErrorKind::Closed:
    case livekit::ErrorKind::Protocol:
      return kCantReachCall;
    case livekit::ErrorKind::Refused:
    case livekit::ErrorKind::NotAllowed:
      return kCallRefused;
    case livekit::ErrorKind::InvalidArgument:
    case livekit::ErrorKind::Internal:
      return kCallNotStarted;
  }
  return kCallNotStarted;
}

std::string_view disconnect_sentence(std::string_view reason) {
  if (reason == "RoomDeleted" || reason == "RoomClosed") return kCallEndedForAll;
  if (reason == "DuplicateIdentity") return kJoinedElsewhere;
  if (reason == "ParticipantRemoved") return kRemovedFromCall;
  // Names are compared exactly, so an unknown or empty reason reads as a lost connection.
  return kCallConnectionLost;
}

}  // namespace orvix_desktop::sentences
