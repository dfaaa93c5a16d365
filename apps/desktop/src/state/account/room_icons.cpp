/*
 * Turns the icon paths in a fetched room list into picture texts, in place. A path is parsed for
 * its digest, which is looked up among the pictures passed in, then among those kept in an App
 * global, and at last asked of the service. A fetched picture is accepted only when its own digest
 * equals the one in the path, so the digest is both the cache key and the check on the content.
 */
#include "apps/desktop/src/state/account/room_icons.h"

#include <map>
#include <span>

#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/account/service_call.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "core/models/sha256.h"

namespace orvix_desktop::account {
namespace {

constexpr std::string_view kServedPrefix = "/api/rooms/";
constexpr std::string_view kServedVersion = "/icon?v=";
constexpr std::string_view kPngData = "data:image/png;base64,";
constexpr std::size_t kDigestChars = 32;

// Pictures fetched in this run of the App, by digest; main thread only. Icons are small
// (128 x 128) and an account has few, so the map only grows with pictures actually shown.
struct FetchedIcons {
  std::map<std::string, std::string, std::less<>> pictures;
};

std::map<std::string, std::string, std::less<>>& fetched(kit::App& app) {
  if (!app.has_global<FetchedIcons>()) app.set_global(FetchedIcons{});
  return app.global<FetchedIcons>().pictures;
}

bool is_hex(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> served_icon_digest(std::string_view icon) {
  if (!icon.starts_with(kServedPrefix)) return std::nullopt;
  const auto at = icon.find(kServedVersion);
  // A match right after the prefix means an empty room id: in "/api/rooms//icon?v=..." the search
  // finds index 11, the length of the prefix.
  if (at == std::string_view::npos || at == kServedPrefix.size()) return std::nullopt;
  const auto digest = icon.substr(at + kServedVersion.size());
  if (digest.size() != kDigestChars || !is_hex(digest)) return std::nullopt;
  return std::string(digest);
}

std::string picture_digest(std::string_view data_url) {
  orvix_core::models::Sha256 hasher;
  hasher.update(std::span<const char>(data_url.data(), data_url.size()));
  return hasher.finish_hex().substr(0, kDigestChars);
}

std::vector<std::string> held_icons(kit::App& app, const kit::WeakEntity<shell::Shell>& weak) {
  std::vector<std::string> pictures;
  app.update_weak(weak, [&](shell::Shell& shell, kit::Context<shell::Shell>&) {
    for (const auto& room : shell.store.rooms) {
      if (room.icon) pictures.push_back(*room.icon);
    }
  });
  return pictures;
}

// The references are used after suspensions, so the caller must keep app, session and rooms alive,
// and rooms unchanged in size, until the task ends. Missing pictures are fetched one after
// another.
kit::Task<void> resolve_room_icons(kit::App& app, const shell::Session& session,
                                   std::vector<orvix_core::store::SavedRoom>& rooms,
                                   std::vector<std::string> held) {
  std::map<std::string, std::string, std::less<>> known;
  for (auto& picture : held) {
    // Held icons that are still served paths fail the prefix test and are left out. The digest is
    // computed before emplace takes the text, since std::move by itself moves nothing.
    if (picture.starts_with(kPngData)) known.emplace(picture_digest(picture), std::move(picture));
  }
  for (auto& room : rooms) {
    if (!room.icon) continue;
    const auto digest = served_icon_digest(*room.icon);
    // Other icons, such as picture texts, stay as they are. Past this line the prefix is proven,
    // so the substr(4) below can turn "/api/rooms/7/icon?v=..." into "/rooms/7/icon?v=...".
    if (!digest) continue;
    if (auto found = known.find(*digest); found != known.end()) {
      room.icon = found->second;
      continue;
    }
    if (auto found = fetched(app).find(*digest); found != fetched(app).end()) {
      room.icon = found->second;
      continue;
    }
    // The path came from the service: only its own origin is asked, with this session.
    auto call = service_call(
        app, shell::service_request_for_server(session.server, session.token, room.icon->substr(4),
                                               std::nullopt, "GET", network::service_origins(app)));
    const auto answer = co_await call;
    // Null when the call failed, the answer is not an object, or "icon" is missing or not a
    // string. The pointer looks into answer, so it holds for this pass of the loop.
    const auto* picture = answer && answer->is_object() && answer->contains("icon")
                              ? answer->at("icon").get_ptr<const std::string*>()
                              : nullptr;
    if (picture == nullptr || !picture->starts_with(kPngData) ||
        picture_digest(*picture) != *digest) {
      logging::logger(logging::Target::Rooms)->debug("room icon: not fetched");
      room.icon.reset();
      continue;
    }
    fetched(app).emplace(*digest, *picture);
    room.icon = *picture;
  }
}

}  // namespace orvix_desktop::account
