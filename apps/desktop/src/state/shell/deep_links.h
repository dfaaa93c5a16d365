// Deep links: "orvix://join/<room>" and "yantcall://open/<room>" (either path word with
// either scheme) join the room, and so does the room's web link "<web origin>/?room=<room>"
// for the web origins of the service the program uses (no other). Either may carry an
// invitation ("?invite=<token>", "&invite=<token>"), which is accepted before the room is
// joined. URLs reach the program through the launch's URL queue: the
// platform's open-URL callback, the command line and later starts of the program (which hand
// their links to the running one) all feed it; one reader on the main thread takes them in
// order of arrival.
#pragma once

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/url_queue.h"
#include "platform/kit/app/context.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvix_desktop::shell {

inline constexpr std::size_t kMaxLinkRoomIdBytes = 64;
inline constexpr std::size_t kMaxInvitationTokenBytes = 64;
// Longer URLs are no link of ours.
inline constexpr std::size_t kMaxLinkBytes = 2048;

// The notice when a URL handed to the program is not a call link (a room id that is not the
// links' plain text included).
inline constexpr const char* kNotACallLinkText =
    "That link is not an Orvix call link, so no call was started.";
// The notice when the room given on the command line is not valid text (bytes that are not
// UTF-8, a lone surrogate).
inline constexpr const char* kRoomIdNotTextText =
    "The room given to Orvix is not valid text, so no call was started.";

// The room id of a call link, or none when `url` is not one. Case-sensitive: the scheme is
// exactly "orvix" or "yantcall", the path starts with "join/" or "open/", and the room id (up to
// the first "#", "/" or "?") is 1 to 64 ASCII letters, digits, "-", "." or "_".
[[nodiscard]] std::optional<std::string> parse_call_link(std::string_view url);

// The room, and the invitation to it, that a link names.
struct RoomLink {
  std::string room;
  std::optional<std::string> invite;
  bool operator==(const RoomLink&) const = default;
};

// A call link (`parse_call_link`; in its query, "invite=" and a token of 1 to 64 ASCII
// letters, digits, "-" or "_" is the invitation, and a malformed one makes it no link), or a
// web link: one of `web_origins` (trailing "/" removed; scheme and host in any letter case),
// then "/?" or "?", and a query of "room=<id>" once and "invite=<token>" at most once, nothing
// else, up to an optional "#". None for anything else, and for a URL over kMaxLinkBytes.
[[nodiscard]] std::optional<RoomLink> parse_room_link(std::string_view url,
                                                      std::span<const std::string> web_origins);

// The web origins whose room links the program takes: the session's web address, the one its
// links use now, and the service's own address (which serves the links' page too).
[[nodiscard]] std::vector<std::string> room_link_origins(const Session& session);

// Outside text made safe for one log line: control and non-ASCII bytes escaped as \xNN, and
// cut after `max_bytes` bytes with "…".
[[nodiscard]] std::string loggable(std::string_view text, std::size_t max_bytes = 300);

// In an update of the Shell: joins the room of a link, unless a call is current, which is
// logged ("ignoring link to {}: already in a call") and goes no further. The call takes the
// saved room's name, or "Call" (a stand-in) when the room is not saved.
void join_room_from_link(Shell& shell, kit::Context<Shell>& cx, const std::string& room_id);

// Handles one URL from the queue: joins the room of a room link (accepting its invitation
// first, through the `accept_invitation` hook); about anything else warns "not a call link:
// {}" and tells the person (`kNotACallLinkText` in the home window).
void handle_deep_link(kit::App& app, std::string_view url);

// Starts reading `urls` on the main thread for the life of the application, handling what
// was queued before first.
void start_deep_link_task(kit::App& app, std::shared_ptr<UrlQueue> urls);

}  // namespace orvix_desktop::shell
