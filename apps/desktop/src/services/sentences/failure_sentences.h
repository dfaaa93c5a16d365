// What a person reads when something fails: one sentence for each kind of failure, chosen by the
// error's kind and never taken from its text. The error chains, addresses and library messages
// behind them go to the log (written where the failure is handled) and nowhere else.
//
//   shell.notice_text = sentences::failure_sentence(answer.error());
//   log->warn("quick call: {}", answer.error().debug_string());
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/call/engine_event.h"
#include "core/http/service_error.h"

namespace orvix_desktop::sentences {

// No origin answers, or the connection failed or broke off.
inline constexpr std::string_view kCantReachOrvix = "Can't reach Orvix";
// The service's certificate was refused: an authority this computer does not trust, expired, or
// made out to another name.
inline constexpr std::string_view kCertificateNotTrusted =
    "Can't reach Orvix securely: this computer doesn't trust the server's certificate. Ask "
    "whoever runs your Orvix service which certificate authority to add.";
// Connected, but no answer came in time.
inline constexpr std::string_view kOrvixTooSlow = "Orvix didn't answer in time";
// An answer this program cannot read, or a redirect it will not follow.
inline constexpr std::string_view kOrvixAnswerUnreadable =
    "Orvix answered in a way this program doesn't understand. Try again later.";
// The request could not even be made here (a bad server address, the HTTP runtime not started).
inline constexpr std::string_view kRequestNotMade =
    "Orvix couldn't send that request from this computer. Try again; the log has the details.";

// The call's media connection failed or was refused.
inline constexpr std::string_view kCantReachCall =
    "Can't connect to the call. Check your connection and try again.";
// The media server's certificate was refused, as the service's can be (short enough for the
// call window's banner).
inline constexpr std::string_view kCallCertificateNotTrusted =
    "Can't connect to the call securely: this computer doesn't trust the media server's "
    "certificate.";
inline constexpr std::string_view kCallRefused =
    "The call didn't let this computer in. Try joining again in a moment.";
inline constexpr std::string_view kCallNotStarted =
    "The call couldn't start on this computer. Try again; the log has the details.";

// A connected call that ended from the other side.
inline constexpr std::string_view kCallEndedForAll = "The call was ended for everyone.";
inline constexpr std::string_view kJoinedElsewhere =
    "You joined this call from somewhere else, so it ended here.";
inline constexpr std::string_view kRemovedFromCall = "You were removed from the call.";
inline constexpr std::string_view kCallConnectionLost =
    "The connection to the call was lost. Join again to carry on.";
// The connection was lost and did not come back within the reconnect limit.
inline constexpr std::string_view kCallGone =
    "The call's server stopped answering, so the call ended. Join again when it's back.";

// The sentence for a failed request to the service. The service's own refusals ("error" texts)
// are written for people and shown unchanged.
[[nodiscard]] std::string failure_sentence(const orvix_core::http::ServiceError& error);

// Logs `error` in full (warning, target orvix_desktop, after `what`) and gives its sentence.
[[nodiscard]] std::string logged_failure_sentence(std::string_view what,
                                                  const orvix_core::http::ServiceError& error);
// The same for an answer that arrived but could not be read as what was asked for.
[[nodiscard]] std::string logged_unreadable_answer(std::string_view what, std::string_view detail);

// The sentence for the call engine's failed join.
[[nodiscard]] std::string_view connect_failure_sentence(
    const orvix_core::call::event::ConnectFailed& failure);

// The sentence for a lost connection that is not rejoined, by the room client's reason name.
[[nodiscard]] std::string_view disconnect_sentence(std::string_view reason);

}  // namespace orvix_desktop::sentences
