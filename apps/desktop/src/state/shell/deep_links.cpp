#include "apps/desktop/src/state/shell/deep_links.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "platform/kit/app.h"

#include <algorithm>
#include <array>

namespace orvix_desktop {
namespace {

bool is_room_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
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
  const std::string_view room = rest.substr(0, rest.find_first_of("#/?"));
  if (room.empty() || room.size() > kMaxLinkRoomIdBytes) return std::nullopt;
  if (!std::ranges::all_of(room, is_room_id_char)) return std::nullopt;
  return std::string(room);
}

std::string loggable(std::string_view text, std::size_t max_bytes) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string out;
  const std::string_view kept = text.substr(0, max_bytes);
  out.reserve(kept.size() + 8);
  for (const char ch : kept) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte >= 0x7f || ch == '\\') {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += ch;
    }
  }
  if (text.size() > max_bytes) out += "…";
  return out;
}

void join_room_from_link(Shell& shell, kit::Context<Shell>& cx, const std::string& room_id) {
  if (shell.current_call) {
    logging::logger("orvix_desktop")->info("ignoring link to {}: already in a call", room_id);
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
  auto room = parse_call_link(url);
  if (!room) {
    logging::logger("orvix_desktop")->warn("not a call link: {}", loggable(url));
    app.update(global_shell(app), [](Shell& shell, kit::Context<Shell>& cx) {
      shell.notice_text = kNotACallLinkText;
      ensure_main_window(shell, cx);
      cx.notify();
    });
    return;
  }
  app.update(global_shell(app), [&room](Shell& shell, kit::Context<Shell>& cx) {
    join_room_from_link(shell, cx, *room);
  });
}

void start_deep_link_task(kit::App& app, std::shared_ptr<UrlQueue> urls) {
  if (!urls) return;
  // The App lives as long as the program's event loop; the queue is closed when it quits, so
  // no push reaches the App after that.
  std::weak_ptr<UrlQueue> weak = urls;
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

}  // namespace orvix_desktop
