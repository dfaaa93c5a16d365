// Where the signalling WebSocket goes: the server's address plus `/rtc` and
// the join query. Pure text work, no I/O.
//
// wss:// is the normal case; ws:// is accepted only for loopback hosts (the
// devserver). The access token travels only in the query; `log_text()` gives
// the address with the token left out, for logs and errors.
#pragma once

#include "platform/livekit/error.h"

#include <optional>
#include <string>
#include <string_view>

namespace livekit {

struct JoinQuery {
  bool auto_subscribe = true;
  bool adaptive_stream = false;
  std::string sdk = "cpp";
  std::string version;
  int protocol = 15;
  // Set when resuming a session: reconnect=1&sid=<own participant sid>.
  std::optional<std::string> resume_sid;
  std::optional<int> reconnect_reason;
};

struct SignalUrl {
  bool tls = true;
  std::string host;    // as in the URL, without brackets for IPv6
  std::string port;    // "443" / "80" when the URL names none
  std::string target;  // path and query, token included
  // The same query on /rtc/validate, which answers a refused join's status with its reason.
  std::string validate_target;

  // scheme://host:port/path with no query at all.
  [[nodiscard]] std::string log_text() const;
};

// Builds the address of the signalling socket from the server URL the service
// gave (ws, wss, http or https; http(s) maps to ws(s)).
[[nodiscard]] Result<SignalUrl> make_signal_url(std::string_view server_url, std::string_view token,
                                                const JoinQuery& query);

// The error text of a join refused with `status`: with the server's reason from `body` (the
// validate answer) when it has one, made one short printable line without the access token
// of `url`.
[[nodiscard]] std::string join_refusal_text(int status, std::string_view body,
                                            const SignalUrl& url);

// RFC 3986 unreserved characters stay, everything else is %XX.
[[nodiscard]] std::string percent_encode(std::string_view text);

[[nodiscard]] bool is_loopback_host(std::string_view host);

}  // namespace livekit
