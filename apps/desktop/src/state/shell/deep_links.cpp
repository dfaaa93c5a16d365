/*
 * Turns URLs from the launch queue into calls. A push posts a drain to the executor, which pops
 * the URLs in order and hands each to `handle_deep_link`. That parses the URL as a call link, then
 * as a web link against the session's current origins, and accepts the invitation or joins the
 * room through the shell's hooks. A URL that does not parse puts a notice in the main window
 * instead. The parsers work on views into the URL and copy out only the room and the token.
 */
#include "apps/desktop/src/state/shell/deep_links.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "platform/kit/app/app.h"

#include <algorithm>
#include <array>

namespace orvix_desktop::shell {
namespace {

// "%" is not among these, so a percent-encoded id is refused, not decoded.
bool is_room_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool valid_room_id(std::string_view room) {
  return !room.empty() && room.size() <= kMaxLinkRoomIdBytes &&
         std::ranges::all_of(room, is_room_id_char);
}

bool valid_token(std::string_view token) {
  return !token.empty() && token.size() <= kMaxInvitationTokenBytes &&
         std::ranges::all_of(token, is_token_char);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_origin(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return lower(x) == lower(y);
         });
}

// The query's parameters in order; none when one has no "=".
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> query_parameters(
    std::string_view query) {
  // The views point into the URL, which must outlive the result. Only the first "=" splits:
  // "a=b=c" gives "a" and "b=c". A trailing "&" adds nothing, but "a=1&&b=2" is refused for its
  // empty part.
  std::vector<std::pair<std::string_view, std::string_view>> parameters;
  while (!query.empty()) {
    const std::string_view part = query.substr(0, query.find('&'));
    // The last part has no "&" after it, so its size plus one would pass the end of the view,
    // which `remove_prefix` does not allow.
    query.remove_prefix(std::min(query.size(), part.size() + 1));
    const auto equals = part.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    parameters.emplace_back(part.substr(0, equals), part.substr(equals + 1));
  }
  return parameters;
}

// The invitation a call link's query carries: none without one, an error for a bad one.
std::optional<std::optional<std::string>> call_link_invitation(std::string_view url) {
  const auto question = url.find('?');
  // A filled outer optional with an empty inner one means no invitation; an empty outer one,
  // returned further down, means a malformed one.
  if (question == std::string_view::npos) return std::optional<std::string>();
  std::string_view query = url.substr(question + 1);
  query = query.substr(0, query.find('#'));
  std::optional<std::string> invite;
  while (!query.empty()) {
    const std::string_view part = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), part.size() + 1));
    if (!part.starts_with("invite=")) continue;  // other parameters are ignored
    // A second "invite=" is refused even when it equals the first. The 7 is the length of
    // "invite=".
    if (invite || !valid_token(part.substr(7))) return std::nullopt;
    invite = std::string(part.substr(7));
  }
  return invite;
}

std::optional<RoomLink> parse_web_link(std::string_view url,
                                       std::span<const std::string> web_origins) {
  for (std::string_view origin : web_origins) {
    while (origin.ends_with('/')) origin.remove_suffix(1);
    if (origin.empty() || url.size() <= origin.size() ||
        !same_origin(url.substr(0, origin.size()), origin)) {
      continue;
    }
    std::string_view rest = url.substr(origin.size());
    // Checks what follows the origin, so a host that merely begins with the origin's text does not
    // match. A mismatch moves on to the next origin; once a query follows, this origin decides the
    // result.
    if (rest.starts_with("/?")) {
      rest.remove_prefix(2);
    } else if (rest.starts_with("?")) {
      rest.remove_prefix(1);
    } else {
      continue;
    }
    const auto parameters = query_parameters(rest.substr(0, rest.find('#')));
    if (!parameters) return std::nullopt;
    RoomLink link;
    bool has_room = false;
    for (const auto& [key, value] : *parameters) {
      // A repeated, unknown or malformed parameter falls through to the refusal: in
      // "room=a&room=b" the second finds `has_room` set.
      if (key == "room" && !has_room && valid_room_id(value)) {
        link.room = std::string(value);
        has_room = true;
      } else if (key == "invite" && !link.invite && valid_token(value)) {
        link.invite = std::string(value);
      } else {
        return std::nullopt;
      }
    }
    if (!has_room) return std::nullopt;
    return link;
  }
  return std::nullopt;
}

// Takes every URL queued now, one after the other.
void drain(kit::App& app, UrlQueue& urls) {
  while (auto url = urls.try_pop()) handle_deep_link(app, *url);
}

}  // namespace

std::optional<std::string> parse_call_link(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = url.substr(0, separator);
  if (scheme != "orvix" && scheme != "yantcall") return std::nullopt;
  std::string_view rest = url.substr(separator + 3);
  if (!rest.starts_with("join/") && !rest.starts_with("open/")) return std::nullopt;
  rest.remove_prefix(5);
  // For "join/abc?invite=x" this gives "abc"; with none of the three characters, the whole rest is
  // the id.
  const std::string_view room = rest.substr(0, rest.find_first_of("#/?"));
  if (room.empty() || room.size() > kMaxLinkRoomIdBytes) return std::nullopt;
  if (!std::ranges::all_of(room, is_room_id_char)) return std::nullopt;
  return std::string(room);
}

std::optional<RoomLink> parse_room_link(std::string_view url,
                                        std::span<const std::string> web_origins) {
  if (url.size() > kMaxLinkBytes) return std::nullopt;
  if (auto room = parse_call_link(url)) {
    // A malformed invitation refuses the whole link, so the room is not joined without it.
    auto invite = call_link_invitation(url);
    if (!invite) return std::nullopt;
    return RoomLink{.room = std::move(*room), .invite = std::move(*invite)};
  }
  return parse_web_link(url, web_origins);
}

std::vector<std::string> room_link_origins(const Session& session) {
  std::vector<std::string> origins;
  for (std::string origin : {session.web, effective_web_origin(session), session.server}) {
    if (!origin.empty() && std::ranges::find(origins, origin) == origins.end()) {
      origins.push_back(std::move(origin));
    }
  }
  return origins;
}

std::string loggable(std::string_view text, std::size_t max_bytes) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string out;
  const std::string_view kept = text.substr(0, max_bytes);
  out.reserve(kept.size() + 8);
  for (const char ch : kept) {
    // `char` may be signed, and a byte from 0x80 up would then be negative and give a wrong index
    // into `kHex`.
    const auto byte = static_cast<unsigned char>(ch);
    // A newline becomes \x0a: the high four bits are 0, the low four are 10, the digit "a". The
    // backslash is escaped too, so an escape in the output cannot be mistaken for the same text in
    // the input.
    if (byte < 0x20 || byte >= 0x7f || ch == '\\') {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += ch;
    }
  }
  // The limit counts input bytes and an escaped one takes four, so 300 bytes can give 1200 before
  // the "…".
  if (text.size() > max_bytes) out += "…";
  return out;
}

void join_room_from_link(Shell& shell, kit::Context<Shell>& cx, const std::string& room_id) {
  if (shell.current_call) {
    logging::logger(logging::Target::Program)
        ->info("ignoring link to {}: already in a call", room_id);
    return;
  }
  CallRequest request{.room_id = room_id, .room_name = "Call", .name_is_stand_in = true};
  const auto& rooms = shell.store.rooms;
  if (auto saved = std::ranges::find(rooms, room_id, &orvix_core::store::SavedRoom::id);
      saved != rooms.end()) {
    request.room_name = saved->name;
    request.name_is_stand_in = false;
  }
  shell_hooks(cx.app()).start_call(shell, cx, std::move(request));
}

void handle_deep_link(kit::App& app, std::string_view url) {
  app.update(global_shell(app), [url](Shell& shell, kit::Context<Shell>& cx) {
    auto link = parse_room_link(url, room_link_origins(shell.session));
    if (!link) {
      logging::logger(logging::Target::Program)->warn("not a call link: {}", loggable(url));
      shell.notice_text = kNotACallLinkText;
      ensure_main_window(shell, cx);
      cx.notify();
      return;
    }
    // During a call the invitation is not accepted: the link goes to `join_room_from_link`, which
    // logs and ignores it.
    if (link->invite && shell.session.token && !shell.current_call) {
      shell_hooks(cx.app()).accept_invitation(shell, cx, std::move(link->room),
                                              std::move(*link->invite));
      return;
    }
    // Signed out, the sign-in comes first, and the join after it admits whoever an invitation
    // by mail was for.
    join_room_from_link(shell, cx, link->room);
  });
}

void start_deep_link_task(kit::App& app, std::shared_ptr<UrlQueue> urls) {
  if (!urls) return;
  // The App lives as long as the program's event loop; the queue is closed when it quits, so
  // no push reaches the App after that.
  std::weak_ptr<UrlQueue> weak = urls;
  // The queue stores this callback, so a strong pointer in it would make the queue keep itself
  // alive; the quit handler below holds the strong one. It is set before the first drain is
  // posted, so a URL pushed in between is not missed, and a surplus drain just finds the queue
  // empty.
  urls->set_on_push([&app, weak] {
    app.executor().post([&app, weak] {
      if (auto queue = weak.lock()) drain(app, *queue);
    });
  });
  app.executor().post([&app, weak] {
    if (auto queue = weak.lock()) drain(app, *queue);
  });
  app.on_quit([urls](kit::App&) { urls->close(); }).detach();
}

}  // namespace orvix_desktop::shell
