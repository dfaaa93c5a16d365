// Every kind of failure gives one of the program's sentences, whatever text the error carries;
// only the service's own refusals pass through as the service wrote them.
#include "apps/desktop/src/services/sentences/failure_sentences.h"

#include <gtest/gtest.h>

namespace orvix_desktop::sentences {
namespace {

namespace http = orvix_core::http;
using orvix_core::call::event::ConnectFailed;

// What curl and the room client write, which no person should read.
constexpr const char* kCurl =
    "could not connect (http://127.0.0.1:18099/api/auth/request): Failed to connect to 127.0.0.1 "
    "port 18099 after 0 ms: Couldn't connect to server";

TEST(FailureSentences, EachKindOfServiceFailureHasItsSentence) {
  // Each transport row carries the same curl text and differs only in its kind, so a sentence that
  // let the text through would fail its row.
  const auto transport = [](http::TransportKind kind) {
    return http::ServiceError(http::TransportError{.kind = kind, .text = kCurl, .url = "http://x"});
  };
  // The 403 row is the one whose expected value is the error's own text. StartError also carries
  // text, yet must give kRequestNotMade.
  const std::vector<std::pair<http::ServiceError, std::string_view>> rows = {
      {http::ServiceError(http::Unreachable{}), kCantReachOrvix},
      {transport(http::TransportKind::Connect), kCantReachOrvix},
      {transport(http::TransportKind::Request), kCantReachOrvix},
      {transport(http::TransportKind::Body), kCantReachOrvix},
      {transport(http::TransportKind::Timeout), kOrvixTooSlow},
      {transport(http::TransportKind::Decode), kOrvixAnswerUnreadable},
      {transport(http::TransportKind::Redirect), kOrvixAnswerUnreadable},
      {transport(http::TransportKind::Builder), kRequestNotMade},
      {http::ServiceError(http::InvalidMethod{}), kRequestNotMade},
      {http::ServiceError(http::StartError{"curl_multi_init failed"}), kRequestNotMade},
      {http::ServiceError(http::RequestError{403, "You are not a member of this room"}),
       "You are not a member of this room"},
  };
  for (const auto& [error, sentence] : rows) {
    EXPECT_EQ(failure_sentence(error), sentence) << error.debug_string();
  }
}

// The kind alone does not settle each case: Unreachable stands in the table twice. With the curl
// text it gives kCantReachCall; in the last row, where the final flag is true, it must give
// kCallCertificateNotTrusted.
TEST(FailureSentences, EngineFailuresAreSentencesByKindNotByText) {
  // The first five rows share one message, so their three different sentences cannot come from the
  // text. The row with std::nullopt has no kind at all and must still give a sentence,
  // kCallNotStarted.
  const std::vector<std::pair<ConnectFailed, std::string_view>> rows = {
      {{kCurl, true, livekit::ErrorKind::Unreachable}, kCantReachCall},
      {{kCurl, true, livekit::ErrorKind::Timeout}, kCantReachCall},
      {{kCurl, true, livekit::ErrorKind::Closed}, kCantReachCall},
      {{kCurl, false, livekit::ErrorKind::Refused}, kCallRefused},
      {{kCurl, false, livekit::ErrorKind::NotAllowed}, kCallRefused},
      {{kCurl, false, livekit::ErrorKind::InvalidArgument}, kCallNotStarted},
      {{"connect failed: audio device: Failed to initialise", false, std::nullopt},
       kCallNotStarted},
      {{"connect failed: secure connection to the media server failed: certificate verify "
        "failed (unable to get local issuer certificate)",
        false, livekit::ErrorKind::Unreachable, true},
       kCallCertificateNotTrusted},
  };
  for (const auto& [failure, sentence] : rows) {
    EXPECT_EQ(connect_failure_sentence(failure), sentence) << failure.message;
  }
  // Here the input is a plain string and not an enum, so each name must match exactly to get its
  // own sentence.
  EXPECT_EQ(disconnect_sentence("RoomDeleted"), kCallEndedForAll);
  EXPECT_EQ(disconnect_sentence("DuplicateIdentity"), kJoinedElsewhere);
  EXPECT_EQ(disconnect_sentence("ParticipantRemoved"), kRemovedFromCall);
  EXPECT_EQ(disconnect_sentence("SignalClose"), kCallConnectionLost);
  // An unknown reason falls back to the sentence SignalClose gets, so a new server value neither
  // shows its raw text nor leaves the person without a sentence.
  EXPECT_EQ(disconnect_sentence("a reason from a newer server"), kCallConnectionLost);
}

}  // namespace
}  // namespace orvix_desktop::sentences
